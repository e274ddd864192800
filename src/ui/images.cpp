/*
 * Loads the program's pictures from the compiled-in resources and offers them in two lists, by
 * position from 1 or by key. The constructor loads them once; Form_Load fills the lists from them,
 * and Form_Unload empties only the lists, so they can be filled again.
 */
#include "ui/images.h"

#include "printers/slots.h"

// The pictures are compiled into this library; a static library's resources
// must be registered by name, outside any namespace.
static void registerImages() { Q_INIT_RESOURCE(images); }

int ImageList::add(const QPixmap& picture, const QString& key) {
    // A key already in use is dropped but the picture is still added, so positions stay in step
    // and the key keeps finding the first one.
    images_.append(Image{picture, key.isEmpty() || position(key) != 0 ? QString() : key});
    return count();
}

void ImageList::clear() { images_.clear(); }

QPixmap ImageList::picture(int position) const {
    if (position < 1 || position > count()) return {};
    return images_[position - 1].picture;
}

int ImageList::position(const QString& key) const {
    // Pictures without a key store an empty one, so an empty search would otherwise match them.
    if (key.isEmpty()) return 0;
    for (int i = 0; i < count(); ++i)
        if (images_[i].key == key) return i + 1;
    return 0;
}

QString ImageList::key(int position) const {
    if (position < 1 || position > count()) return {};
    return images_[position - 1].key;
}

namespace {
QPixmap load(const QString& name) {
    QPixmap p(QStringLiteral(":/icons/") + name);
    Q_ASSERT(!p.isNull());
    return p;
}
}  // namespace

frmSrvResource::frmSrvResource() {
    // Must come before the first load, which finds nothing under ":/icons/" until then.
    registerImages();
    for (int n = 1; n <= 9; ++n) {
        picPrinter16[n - 1] = load(QStringLiteral("printer16_%1.png").arg(n));
        picPrinter32[n - 1] = load(QStringLiteral("printer32_%1.png").arg(n));
        picStatus16[n - 1] = load(QStringLiteral("status16_%1.png").arg(n));
    }
    for (int n = 1; n <= 3; ++n) picService32[n - 1] = load(QStringLiteral("service32_%1.png").arg(n));
}

void frmSrvResource::Form_Load(const PrinterSlots& words) {
    // Emptied first, so that a second call does not append a second set.
    Form_Unload();
    for (int n = 1; n <= 9; ++n) {
        const QString key = QStringLiteral("PType") + QString::number(n);
        imlPicture16.add(picPrinter16[n - 1], key);
        imlPicture32.add(picPrinter32[n - 1], key);
    }
    // The order must match the numbering of the status16 files. The keys are the status words
    // themselves, so these must be set before this call; the pictures take positions 10 to 18,
    // after the nine printers.
    const QString statusKeys[9] = {words.gvStatusWorking,     words.gvStatusReady, words.gvStatusChecking,
                                   words.gvStatusConfiguring, words.gvStatusError, words.gvStatusPassive,
                                   words.gvTrafficJob,        words.gvTrafficOther, words.gvTrafficNone};
    for (int n = 0; n < 9; ++n) imlPicture16.add(picStatus16[n], statusKeys[n]);
    // Added without keys, so they are reached by position, 10 to 12.
    for (const QPixmap& p : picService32) imlPicture32.add(p);
}

void frmSrvResource::Form_Unload() {
    imlPicture16.clear();
    imlPicture32.clear();
}
