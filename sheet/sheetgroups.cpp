#include "sheetgroups.h"

#include <iterator>

namespace colvetra::sheet {

namespace {

using S = record::Setting;

// The captions of the window's group boxes (ui/frmprincipal.ui).
constexpr const char *kTitles[] = {"Identificação", "Bip de Cortesia",
                                   "Funcionamento da Repetidora"};

struct Entry {
    S setting;
    int group; // index in kTitles
};

// Each setting under the group box that holds its control, in the window's order.
constexpr Entry kEntries[] = {
    {S::Beacon, 0},           {S::BeaconOnLink, 0},
    {S::BeaconInterval, 0},   {S::Callsign, 0},
    {S::CwTone, 0},           {S::CwSpeed, 0},
    {S::VoiceId, 0},          {S::VoiceIdDuration, 0},
    {S::VoiceIdLevel, 0},     {S::VoiceIdOrder, 0},
    {S::RxBeep, 1},           {S::RxBeepRotates, 1},
    {S::RxBeepInterval, 1},   {S::LinkBeep, 1},
    {S::LinkBeepRotates, 1},  {S::LinkBeepInterval, 1},
    {S::BeepDuringId, 1},     {S::BeepOnLink, 1},
    {S::OperatingMode, 2},    {S::RxCor, 2},
    {S::LinkCor, 2},          {S::Tot, 2},
    {S::Tolerance, 2},        {S::Cooler, 2},
    {S::RepeaterDisabled, 2}, {S::Password, 2},
    {S::LogicOutput, 2},      {S::LogicInputAlarm, 2},
    {S::HideDtmf, 2},         {S::LinkRadioDisabled, 2},
};

// A new setting must be given its group: the sheet would leave it out otherwise.
constexpr bool everySettingOnce()
{
    for (int i = 0; i < record::kFieldCount; ++i) {
        int seen = 0;
        for (const Entry &entry : kEntries) {
            if (entry.setting == S(i))
                ++seen;
        }
        if (seen != 1)
            return false;
    }
    return true;
}
static_assert(std::size(kEntries) == std::size_t(record::kFieldCount),
              "every setting has exactly one entry in the groups' table");
static_assert(everySettingOnce(), "every setting is under exactly one group");

// A group's entries stand together, the groups in the order of their titles.
constexpr bool groupsInOrder()
{
    for (std::size_t i = 0; i < std::size(kEntries); ++i) {
        const int group = kEntries[i].group;
        if (group < 0 || group >= int(std::size(kTitles)))
            return false;
        if (i > 0 && group != kEntries[i - 1].group && group != kEntries[i - 1].group + 1)
            return false;
    }
    return kEntries[0].group == 0;
}
static_assert(groupsInOrder(), "the entries are grouped, in the order of the titles");

} // namespace

const QList<Group> &groups()
{
    static const QList<Group> table = [] {
        QList<Group> out;
        for (const char *title : kTitles)
            out.append(Group{QString::fromUtf8(title), {}});
        for (const Entry &entry : kEntries)
            out[entry.group].settings.append(entry.setting);
        return out;
    }();
    return table;
}

QString groupOf(record::Setting setting)
{
    for (const Entry &entry : kEntries) {
        if (entry.setting == setting)
            return QString::fromUtf8(kTitles[entry.group]);
    }
    return QString();
}

} // namespace colvetra::sheet
