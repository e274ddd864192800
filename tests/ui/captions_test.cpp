/*
 * Checks how designed captions are replaced by texts in the current language. A caption starts
 * with a marker, "#£" or "##", followed by a text number, "#" and a fallback text. Most tests take
 * their texts from the built-in table and compare what the widgets show after SetCaptions or
 * SetControlCaption. The last one plugs in a language component that logs each number it is asked
 * for, which makes the order of the walk and the handling of a failed fetch visible.
 */
#include "ui/captions.h"

#include "core/error.h"
#include "core/texts.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Answers "T" + number and notes which numbers were asked for; one number
// can be made to fail.
class RecordingLanguage : public LanguageComponent {
public:
    // The list is held by reference, so it must outlive the Texts object that owns this component;
    // the test declares it first for that reason.
    explicit RecordingLanguage(std::vector<qint32>& asked, qint32 failing = -1)
        : asked_(asked), failing_(failing) {}
    QString GetString(qint32 id, const QString&) const override {
        // The number is noted before the throw, so a failed fetch still appears in the list.
        asked_.push_back(id);
        if (id == failing_) throw Failure(5, QStringLiteral("Invalid procedure call or argument"));
        return QStringLiteral("T") + QString::number(id);
    }

private:
    std::vector<qint32>& asked_;
    qint32 failing_;
};

// Texts from the built-in table: a program folder without language files.
class BuiltInCaptions : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // Declared after dir_, because its initializer uses the folder's path.
    Texts texts_{dir_.path()};
};

TEST_F(BuiltInCaptions, TranslatesTheCaptionedControlsOfAWindow) {
    QMainWindow window;
    // The "##" marker puts a blank before the text, so the title becomes " Kevra - Printerserver";
    // "#£" adds none.
    window.setWindowTitle(U("##9003#Kevra - Printerserver"));
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    QMenu* file = window.menuBar()->addMenu(U("#£12086#Arkiv"));
    QAction* exit = file->addAction(U("#£12087#Avsluta"));
    QAction* separator = file->addSeparator();
    QMenu* printer = file->addMenu(U("#£12089#Skrivare"));
    QAction* added = printer->addAction(U("#£12090#Ny"));
    QAction* plain = printer->addAction(U("Uppdatera"));
    auto* button = new QPushButton(U("#£12113#Avbryt"), central);
    auto* label = new QLabel(U("##12111#TCP-Port:"), central);
    auto* frame = new QGroupBox(U("#£12114#Anslutning"), central);
    auto* check = new QCheckBox(U("#£12109#Loggning"), frame);
    auto* option = new QRadioButton(U("#£12115#Seriell"), frame);
    auto* edit = new QLineEdit(U("#£12113#Avbryt"), central);
    auto* tool = new QToolButton(central);
    tool->setText(U("#£12113#Avbryt"));

    SetCaptions(&window, texts_);

    EXPECT_EQ(window.windowTitle(), U(" Kevra - Printerserver"));
    EXPECT_EQ(file->title(), U("&Arkiv"));
    EXPECT_EQ(exit->text(), U("&Avsluta"));
    EXPECT_TRUE(separator->text().isEmpty());
    EXPECT_EQ(printer->title(), U("&Skrivare"));
    // Qt keeps a submenu's title as the text of its menu action, so both must show the
    // translation.
    EXPECT_EQ(printer->menuAction()->text(), U("&Skrivare"));
    EXPECT_EQ(added->text(), U("&Ny"));
    EXPECT_EQ(plain->text(), U("Uppdatera"));
    EXPECT_EQ(button->text(), U("Avbryt"));
    EXPECT_EQ(label->text(), U(" TCP-Port:"));
    // Here the table's text differs from the fallback in the caption ("Anslutning"), which proves
    // that the number was looked up and not merely cut off. The logging check box below shows the
    // same.
    EXPECT_EQ(frame->title(), U("Anslutning / Konfigurering"));
    EXPECT_EQ(check->text(), U("Använd loggning."));
    EXPECT_EQ(option->text(), U("Seriell"));
    // Text boxes and tool buttons have no caption to translate.
    EXPECT_EQ(edit->text(), U("#£12113#Avbryt"));
    EXPECT_EQ(tool->text(), U("#£12113#Avbryt"));
}

TEST_F(BuiltInCaptions, ReadsTheNumberAfterTheMarker) {
    struct Case {
        const char* caption;
        const char* expected;
    };
    // The marker is removed wherever it occurs, and what then stands before the next "#" is read
    // as the number. "#£12113#Av#£bryt" becomes "12113#Avbryt" and gives 12113, while
    // "##12113##Avbryt" becomes "12113Avbryt", which is no number. A readable number without a
    // text, such as 99999, gives the "String missing" text instead of the designed caption.
    const Case cases[] = {
        {"Avbryt", "Avbryt"},                           // no marker
        {"Knapp #£12113#Avbryt", "Knapp #£12113#Avbryt"},  // marker not at the start
        {"#£12113", "Avbryt"},                          // no fallback
        {"##12113", " Avbryt"},
        {"#£ 12113 #Avbryt", "Avbryt"},                 // blanks around the number
        {"#£#12113#Avbryt", "Avbryt"},                  // one leading "#" is skipped
        {"#£12113#Av#£bryt", "Avbryt"},                 // every marker is taken out
        {"#£99999#Saknas", "String missing:99999"},
        // What cannot be read as a number leaves the caption as designed.
        {"#£Avbryt#12113", "#£Avbryt#12113"},
        {"#£", "#£"},
        {"##", "##"},
        {"##12113##Avbryt", "##12113##Avbryt"},         // "12113Avbryt" once "##" is out
        {"#£99999999999#x", "#£99999999999#x"},         // beyond 32 bits
    };
    for (const Case& c : cases) {
        QPushButton button(U(c.caption));
        SetControlCaption(&button, texts_);
        EXPECT_EQ(button.text(), U(c.expected)) << c.caption;
    }
}

TEST_F(BuiltInCaptions, WindowTitleWithPlainMarkerStaysAndBadNumberIsTheCallersFailure) {
    QWidget window;
    // Only "##" marks a window title for translation, so this one stays as it is, although the
    // same marker works on a control.
    window.setWindowTitle(U("#£9003#Kevra - Printerserver"));
    SetCaptions(&window, texts_);
    EXPECT_EQ(window.windowTitle(), U("#£9003#Kevra - Printerserver"));

    auto* button = new QPushButton(U("#£12113#Avbryt"), &window);
    window.setWindowTitle(U("##Kevra#9003"));
    // A bad number in a control's caption is tolerated, but in the title it reaches the caller as
    // a Failure. The button was added after the first call, so its translated text shows that the
    // controls were done before the title failed.
    EXPECT_THROW(SetCaptions(&window, texts_), Failure);
    EXPECT_EQ(button->text(), U("Avbryt"));
    EXPECT_EQ(window.windowTitle(), U("##Kevra#9003"));
}

TEST(Captions, GoesThroughControlsInCreationOrderThenTheTitle) {
    std::vector<qint32> asked;
    Texts texts{QString()};
    // With this mode the texts come from the component set below, not from the built-in table.
    texts.giLangMode = 1;
    texts.goLanguage = std::make_unique<RecordingLanguage>(asked, 6);

    QWidget window;
    // The title is set first but carries the highest number expected, since it is translated after
    // all the controls.
    window.setWindowTitle(U("##8#Titel"));
    auto* first = new QPushButton(U("#£1#Ett"), &window);
    auto* bar = new QMenuBar(&window);
    QMenu* menu = bar->addMenu(U("#£2#Meny"));
    QAction* item = menu->addAction(U("#£3#Val"));
    auto* frame = new QGroupBox(U("#£4#Ram"), &window);
    auto* check = new QCheckBox(U("#£5#Ruta"), frame);
    auto* failing = new QLabel(U("#£6#Etikett"), &window);
    auto* last = new QPushButton(U("#£7#Sju"), &window);
    // A dialog owned by the window translates its own captions when it loads.
    auto* dialog = new QDialog(&window);
    auto* foreign = new QPushButton(U("#£9#Nio"), dialog);

    SetCaptions(&window, texts);

    // The 6 is listed although its fetch throws, and the 7 after it shows that the walk goes on.
    // The 9 is absent, because the walk does not enter the owned dialog.
    EXPECT_EQ(asked, (std::vector<qint32>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(first->text(), U("T1"));
    EXPECT_EQ(menu->title(), U("T2"));
    EXPECT_EQ(item->text(), U("T3"));
    EXPECT_EQ(frame->title(), U("T4"));
    EXPECT_EQ(check->text(), U("T5"));
    EXPECT_EQ(failing->text(), U("#£6#Etikett"));  // the text could not be fetched
    EXPECT_EQ(last->text(), U("T7"));
    EXPECT_EQ(window.windowTitle(), U(" T8"));
    EXPECT_EQ(foreign->text(), U("#£9#Nio"));
}

}  // namespace
