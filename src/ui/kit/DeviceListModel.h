#pragma once
// The rows of the skinned combo's list: a display text with an optional left and right icon and
// a text id, kept in parallel lists.
#include <QtCore/QStringListModel>
#include <QtGui/QIcon>

#include <vector>

class DeviceListModel : public QStringListModel {
    Q_OBJECT
public:
    // The data role of the right icon (a certified device's badge).
    static constexpr int RightIconRole = 34;

    explicit DeviceListModel(QObject* parent = nullptr);

    // Role 1: the left icon, role RightIconRole: the right icon; an invalid value where the row
    // has none, so views draw no decoration. The text roles are the list's own.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void addItem(const QString& text, const QString& id);
    void addItemWithIcon(const QIcon& icon, const QString& text, const QString& id);
    void addItemWithRightIcon(const QString& text, const QIcon& icon, const QString& id);
    void removeItem(int row);
    // The row's id; an empty text (and a log line) for a row past the end.
    QString getId(int row) const;
    // The row's left icon; a null icon past the end.
    QIcon iconAt(const QModelIndex& index) const;
    QIcon rightIconAt(const QModelIndex& index) const;

private:
    void append(const QString& text, const QIcon& left, const QIcon& right, const QString& id);

    std::vector<QIcon> m_leftIcons;
    std::vector<QIcon> m_rightIcons;
    std::vector<QString> m_ids;
};
