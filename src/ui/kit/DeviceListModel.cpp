#include "ui/kit/DeviceListModel.h"

#include "core/Log.h"

DeviceListModel::DeviceListModel(QObject* parent) : QStringListModel(parent) {}

void DeviceListModel::append(const QString& text, const QIcon& left, const QIcon& right, const QString& id)
{
    const int row = rowCount();
    m_leftIcons.push_back(left);
    m_rightIcons.push_back(right);
    m_ids.push_back(id);
    insertRows(row, 1);
    setData(index(row, 0), text, Qt::DisplayRole);
}

void DeviceListModel::addItem(const QString& text, const QString& id)
{
    append(text, QIcon(), QIcon(), id);
}

void DeviceListModel::addItemWithIcon(const QIcon& icon, const QString& text, const QString& id)
{
    append(text, icon, QIcon(), id);
}

void DeviceListModel::addItemWithRightIcon(const QString& text, const QIcon& icon, const QString& id)
{
    append(text, QIcon(), icon, id);
}

void DeviceListModel::removeItem(int row)
{
    if (row < 0 || row >= static_cast<int>(m_ids.size()))
        return;
    m_leftIcons.erase(m_leftIcons.begin() + row);
    m_rightIcons.erase(m_rightIcons.begin() + row);
    m_ids.erase(m_ids.begin() + row);
    removeRows(row, 1);
}

QString DeviceListModel::getId(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_ids.size())) {
        log(QString::asprintf("DeviceListModel::getId Error index %d", row));
        return QString();
    }
    return m_ids[row];
}

QIcon DeviceListModel::iconAt(const QModelIndex& index) const
{
    const int row = index.row();
    return row >= 0 && row < static_cast<int>(m_leftIcons.size()) ? m_leftIcons[row] : QIcon();
}

QIcon DeviceListModel::rightIconAt(const QModelIndex& index) const
{
    const int row = index.row();
    return row >= 0 && row < static_cast<int>(m_rightIcons.size()) ? m_rightIcons[row] : QIcon();
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DecorationRole || role == RightIconRole) {
        const QIcon icon = role == Qt::DecorationRole ? iconAt(index) : rightIconAt(index);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    return QStringListModel::data(index, role);
}
