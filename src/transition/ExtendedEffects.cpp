/*
 * Serves effect names by number. MakeTable puts effect n at index n - 1, named from CatalogueNames
 * or, past its end, from the number itself. ExtendedEffectTable shares that one table by
 * reference, while CatalogueEffectName reads the catalogue names directly.
 */
#include "transition/ExtendedEffects.h"

namespace {

// The names of the catalogue, as the options list shows them.
constexpr const char *CatalogueNames[CatalogueEffectCount] = {
    "CrossDissolve",   "FadeOut",         "FadeIn",          "FadeOutIn",       "LeftRight 1",
    "LeftRight 2",     "RightLeft 1",     "RightLeft 2",     "UpDown 1",        "UpDown 2",
    "DownUp 1",        "DownUp 2",        "FromUpLeft",      "FromUpRight",     "FromBottomLeft",
    "FromBottomRight", "MoveLeftRight 1", "MoveLeftRight 2", "MoveRightLeft 1", "MoveRightLeft 2",
    "MoveUpDown 1",    "MoveUpDown 2",    "MoveDownUp 1",    "MoveDownUp 2",    "RandomPoints",
    "RandomBoxes",     "Center 1",        "Center 2",        "CenterZoom 1",    "CenterZoom 2",
};

std::array<TExtendedEffect, ExtendedEffectCount> MakeTable()
{
    std::array<TExtendedEffect, ExtendedEffectCount> table;
    for (int number = 1; number <= ExtendedEffectCount; ++number) {
        TExtendedEffect &entry = table[static_cast<std::size_t>(number - 1)];
        // Number 30 takes CatalogueNames[29]; number 31 is past the catalogue and becomes
        // "Extended 31".
        entry.Name = number <= CatalogueEffectCount ? CatalogueNames[number - 1]
                                                    : "Extended " + std::to_string(number);
    }
    return table;
}

} // namespace

const char *CatalogueEffectName(int number)
{
    // Checked before the lookup, as 0 would index -1.
    if (number < 1 || number > CatalogueEffectCount)
        return nullptr;
    return CatalogueNames[number - 1];
}

const std::array<TExtendedEffect, ExtendedEffectCount> &ExtendedEffectTable()
{
    // Built at the first call and kept until the program ends, so references to it stay valid.
    static const std::array<TExtendedEffect, ExtendedEffectCount> table = MakeTable();
    return table;
}
