#include "dialogs/devices/MediaTypeGroups.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <map>

void MediaTypeGroups::set(const std::vector<MediaTypePtr>& types, const MediaTypePtr& current)
{
    m_formats.clear();
    m_groups.clear();
    m_chosen.clear();
    if (types.empty()) {
        m_current = -1;
        return;
    }
    m_current = 0;
    std::map<std::string, int> groupOf;
    for (const MediaTypePtr& type : types) {
        if (!type)
            continue;
        const std::string name = type->GetFormatName();
        auto found = groupOf.find(name);
        if (found == groupOf.end()) {
            found = groupOf.emplace(name, static_cast<int>(m_groups.size())).first;
            m_formats.append(QString::fromStdString(name));
            m_chosen.push_back(0);
            m_groups.emplace_back();
        }
        const int group = found->second;
        if (current && name == current->GetFormatName() && type->GetName() == current->GetName()) {
            m_current = group;
            m_chosen[group] = static_cast<int>(m_groups[group].size());
        }
        m_groups[group].push_back(type);
    }
    if (m_groups.empty())
        m_current = -1;
}

QStringList MediaTypeGroups::typeNames() const
{
    QStringList names;
    if (m_current < 0 || m_current >= groupCount())
        return names;
    for (const MediaTypePtr& type : m_groups[m_current])
        names.append(QString::fromStdString(type->GetName()));
    return names;
}

int MediaTypeGroups::chosenIndex() const
{
    return m_current >= 0 && m_current < groupCount() ? m_chosen[m_current] : -1;
}

void MediaTypeGroups::chooseGroup(int index)
{
    m_current = index >= 0 && index < groupCount() ? index : -1;
}

bool MediaTypeGroups::chooseType(int index)
{
    if (m_current < 0 || m_current >= groupCount() || index < 0 ||
        index >= static_cast<int>(m_groups[m_current].size()))
        return false;
    m_chosen[m_current] = index;
    return true;
}

MediaTypePtr MediaTypeGroups::selected() const
{
    if (m_current < 0 || m_current >= groupCount())
        return nullptr;
    const auto& group = m_groups[m_current];
    const int index = m_chosen[m_current];
    return index >= 0 && index < static_cast<int>(group.size()) ? group[index] : nullptr;
}

void MediaTypeGroups::fillCombos(QComboBox* formats, QComboBox* typesCombo) const
{
    {
        const QSignalBlocker block(formats);
        formats->clear();
        formats->addItems(m_formats);
        formats->setCurrentIndex(m_current);
    }
    fillTypeCombo(typesCombo);
}

void MediaTypeGroups::fillTypeCombo(QComboBox* typesCombo) const
{
    const QSignalBlocker block(typesCombo);
    typesCombo->clear();
    typesCombo->addItems(typeNames());
    typesCombo->setCurrentIndex(chosenIndex());
}
