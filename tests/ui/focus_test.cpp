#include "ui/focus.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(CtlCanFocus, NeedsTheControlsOwnVisibleAndEnabledOnly) {
    QWidget window;
    QWidget frame(&window);
    QWidget control(&frame);
    EXPECT_TRUE(CtlCanFocus(&control));  // the window is not shown: only the control counts
    control.setEnabled(false);
    EXPECT_FALSE(CtlCanFocus(&control));
    control.setEnabled(true);
    control.setVisible(false);
    EXPECT_FALSE(CtlCanFocus(&control));
    control.setVisible(true);
    frame.setEnabled(false);
    frame.setVisible(false);
    EXPECT_TRUE(CtlCanFocus(&control));  // the container's state is not considered
}

}  // namespace
