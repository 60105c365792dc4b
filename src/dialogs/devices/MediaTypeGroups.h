#pragma once
// A device's media types grouped by format name, for a pair of combos: one item per format
// name (in the order the names first occur) and, for the chosen format, the display names of
// its types. Each group remembers the type chosen in it until the next fill.
#include "capture/MediaTypeBase.h"

#include <QString>
#include <QStringList>

#include <vector>

class QComboBox;

class MediaTypeGroups {
public:
    // Regroups `types`; the group and index of the last type equal to `current` in both names
    // are preselected, else the first type of the first group.
    void set(const std::vector<MediaTypePtr>& types, const MediaTypePtr& current);

    const QStringList& formatNames() const { return m_formats; }
    int currentGroup() const { return m_current; }
    int groupCount() const { return static_cast<int>(m_groups.size()); }
    // Display names of the current group's types, in group order; empty without a group.
    QStringList typeNames() const;
    // The current group's chosen index; -1 without a group.
    int chosenIndex() const;
    // A format picked: a negative index leaves no group.
    void chooseGroup(int index);
    // A type picked in the current group; false (nothing kept) without a group or for a
    // negative index.
    bool chooseType(int index);
    // The chosen type of the current group; null without a group.
    MediaTypePtr selected() const;

    // Both combos from the groups (the format combo's items and selection, the type combo's
    // items and selection); no activated signal is emitted.
    void fillCombos(QComboBox* formats, QComboBox* typesCombo) const;
    void fillTypeCombo(QComboBox* typesCombo) const;

private:
    QStringList m_formats;
    std::vector<std::vector<MediaTypePtr>> m_groups;
    std::vector<int> m_chosen;
    int m_current = -1;
};
