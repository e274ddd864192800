#pragma once
#include <QList>
#include <QPixmap>
#include <QString>
#include <array>

class PrinterSlots;

// An image list: pictures in the order they were added (positions from 1),
// each with an optional key.
class ImageList {
public:
    // Adds a picture at the end and returns its position. A key must be unique
    // and not empty: a key that is empty or already taken is not given to the
    // new picture, which keeps its position and is reached by position only.
    int add(const QPixmap& picture, const QString& key = {});
    void clear();
    int count() const { return int(images_.size()); }
    // A null pixmap for a position outside the list.
    QPixmap picture(int position) const;
    // Position of the picture with this key (exact comparison); 0 for none.
    int position(const QString& key) const;
    QPixmap picture(const QString& key) const { return picture(position(key)); }
    QString key(int position) const;

private:
    struct Image {
        QPixmap picture;
        QString key;
    };
    QList<Image> images_;
};

// The program's pictures, as the hidden resource window held them: the
// picture arrays (element n at index n - 1) and the two image lists that the
// main window, its lists, its status bar and the tray icon take them from.
class frmSrvResource {
public:
    frmSrvResource();

    // Fills both image lists. The status and traffic pictures are keyed by the
    // status words, so those must be loaded first (they follow the language).
    void Form_Load(const PrinterSlots& words);
    // Empties the image lists again.
    void Form_Unload();

    std::array<QPixmap, 9> picPrinter16;
    std::array<QPixmap, 9> picPrinter32;
    std::array<QPixmap, 9> picStatus16;
    std::array<QPixmap, 3> picService32;

    ImageList imlPicture16;
    ImageList imlPicture32;
};
