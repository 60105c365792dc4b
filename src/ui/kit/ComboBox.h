#pragma once
// The skin's own drop-down selector: a face button showing the chosen item, a list over a
// DeviceListModel, a background behind the open list and an optional extra button under it. It
// opens by growing downward and closes by shrinking back to the face.
#include "core/EventHandler.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class Button;
class DeviceListModel;
class ListView;
class QAbstractItemDelegate;

class ComboBox : public QWidget {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent);
    ~ComboBox() override;

    // Set-up, before the combo is shown; the owner closes it with showList(false) afterwards.
    void setFaceImages(const QString& normal, const QString& hover, const QString& pressed, const QString& disabled);
    void setExtraButton(const QString& normal, const QString& hover, const QString& pressed, const QString& disabled,
                        int textX, int textY, const QString& caption);
    // Sub-line, add-line and handle pictures (normal, hover, pressed, disabled each), then the groove.
    void setScrollBarImages(const QString& subNormal, const QString& subHover, const QString& subPressed,
                            const QString& subDisabled, const QString& addNormal, const QString& addHover,
                            const QString& addPressed, const QString& addDisabled, const QString& handleNormal,
                            const QString& handleHover, const QString& handlePressed,
                            const QString& handleDisabled, const QString& groove);
    void setListBackground(const QString& path);
    void setListWidth(int w) { m_openWidth = w + 10; }
    void setFaceWidth(int w);
    void rememberOpenSize();
    void setItemDelegate(QAbstractItemDelegate* delegate);
    void setSelectionHandler(HandledEvent* handler) { m_selection = handler; }
    void setExtraButtonClickedHandler(HandledEvent* handler);
    Button* button() const { return m_face; }
    ListView* listView() const { return m_listView; }

    void clear();
    void addItem(const QString& text, const QString& id);
    void addItem(const QIcon& icon, const QString& text, const QString& id);
    void addItem(const QString& text, const QIcon& rightIcon, const QString& id);
    void addItems(const QStringList& texts);
    void removeItem(int row);
    bool item(int row, QString& text, QString& id) const;
    int currentIndex() const;
    QString currentId() const;
    void setCurrentIndex(int row);
    void setCurrentId(const QString& id);
    void fitToItems();

    void showList(bool show);
    bool isOpen() const;
    void onFaceClicked();
    QSize sizeHint() const override { return size(); }

    // A copy of the picture widened to width by repeating its middle column.
    static QImage stretchImageWidth(const QImage& source, int width);
    // A copy made height + 50 tall by repeating its middle row.
    static QImage stretchImageHeight(const QImage& source, int height);

public slots:
    void itemSelected();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The combo's own tool window is never closed from outside (window menu, Alt+F4); its owner
    // shows and hides it.
    void closeEvent(QCloseEvent* event) override;

private:
    void relayout();
    DeviceListModel* model() const;
    QImage widened(const QString& path) const;
    void resizeToFace();
    void open();
    int openWidth() const;
    void captionExtraButton(int width, int height);

    ListView* m_listView;
    Button* m_face;
    Button* m_extra = nullptr;
    int m_openWidth = 0;
    int m_faceWidth = 0;
    QImage m_listBackground;
    EventHandler<ComboBox> m_faceHandler;
    HandledEvent* m_selection = nullptr;
    QSize m_openSize;
    QString m_listBackgroundPath;
    QImage m_extraPictures[4];
    QImage m_extraCaption;
    QPoint m_extraCaptionAt;
};
