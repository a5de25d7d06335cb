#include "board/flagtable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace vantrel {

namespace {

struct FlagName {
    std::string_view name;
    int index;
};

// The names exactly as the feed writes them ("Singapoure", "Holland", "UAE"),
// in picture order. Picture 49 is a second Luxembourg flag that no name selects;
// it stays in the list so the later pictures keep their places.
constexpr std::array<FlagName, 107> FlagNames{{
    {"Argentina", 1},
    {"Armenia", 2},
    {"Australia", 3},
    {"Austria", 4},
    {"Bahrain", 5},
    {"Belarus", 6},
    {"Belgium", 7},
    {"Bosnia", 8},
    {"Brazil", 9},
    {"Bulgaria", 10},
    {"Cameroon", 11},
    {"Canada", 12},
    {"Chile", 13},
    {"China", 14},
    {"Colombia", 15},
    {"Ecuador", 15},
    {"Costa Rica", 16},
    {"Croatia", 17},
    {"Cyprus", 18},
    {"Czech Rep", 19},
    {"Denmark", 20},
    {"Egypt", 21},
    {"El Salvador", 22},
    {"England", 23},
    {"Estonia", 24},
    // The confederations and the world federation share the flag of Europe.
    {"UEFA", 25},
    {"AFC", 25},
    {"CAF", 25},
    {"CONCACAF", 25},
    {"CONMEBOL", 25},
    {"FIFA", 25},
    {"Finland", 26},
    {"France", 27},
    {"Georgia", 28},
    {"Germany", 29},
    {"Greece", 30},
    {"Guatemala", 31},
    {"Honduras", 32},
    {"Hong Kong", 33},
    {"Hungary", 34},
    {"Iceland", 35},
    {"India", 36},
    {"Indonesia", 37},
    {"Iran", 38},
    {"Iraq", 39},
    {"Ireland", 40},
    {"Israel", 41},
    {"Italy", 42},
    {"Japan", 43},
    {"Jordan", 44},
    {"Kazakhstan", 45},
    {"Kuwait", 46},
    {"Lebanon", 47},
    {"Lithuania", 48},
    {"Malaysia", 50},
    {"Mexico", 51},
    {"Moldova", 52},
    {"Montenegro", 53},
    {"Morocco", 54},
    {"Holland", 55},
    {"New Zealand", 56},
    {"Norway", 57},
    {"Paraguay", 58},
    {"Peru", 59},
    {"Philippines", 60},
    {"Poland", 61},
    {"Portugal", 62},
    {"Qatar", 63},
    {"Romania", 64},
    {"Russia", 65},
    {"Saudi Arabia", 66},
    {"Scotland", 67},
    {"Senegal", 68},
    {"Serbia", 69},
    {"Singapoure", 70},
    {"Slovakia", 71},
    {"Slovenia", 72},
    {"South Africa", 73},
    {"South Korea", 74},
    {"Spain", 75},
    {"Sweden", 76},
    {"Switzerland", 77},
    {"Thailand", 78},
    {"Tunisia", 79},
    {"Turkey", 80},
    {"Ukraine", 81},
    {"UAE", 82},
    {"United States", 83},
    {"Uruguay", 84},
    {"Uzbekistan", 85},
    {"Venezuela", 86},
    {"Vietnam", 87},
    {"Wales", 88},
    {"Yemen", 89},
    {"Andorra", 90},
    {"Nigeria", 91},
    {"Swaziland", 92},
    {"Algeria", 93},
    {"Syria", 94},
    {"Malta", 95},
    {"Macedonia FYR", 96},
    {"Albania", 97},
    {"Kosovo", 98},
    {"Azerbaijan", 99},
    {"Uganda", 100},
    {"Latvia", 101},
    {"Luxemburg", 102},
}};

// FNV-1a: a few instructions a byte for keys of a dozen bytes.
constexpr std::uint32_t keyHash(std::string_view key) {
    std::uint32_t hash = 2166136261u;
    for (const char c : key)
        hash = (hash ^ std::uint8_t(c)) * 16777619u;
    return hash;
}

// The names by hash, open addressing with linear probing, made at compile
// time: a board row finds its name with one comparison or two, not a binary
// search's seven. The table is fixed, so no feed can make a lookup longer
// than its longest run of filled places.
constexpr std::size_t FlagPlaces = 256;
constexpr std::int16_t NoName = -1;
static_assert(FlagNames.size() < FlagPlaces, "a lookup ends at an empty place");
constexpr auto FlagPlacesOfNames = [] {
    std::array<std::int16_t, FlagPlaces> places{};
    places.fill(NoName);
    for (std::size_t i = 0; i < FlagNames.size(); ++i) {
        std::size_t at = keyHash(FlagNames[i].name) % FlagPlaces;
        while (places[at] != NoName)
            at = (at + 1) % FlagPlaces;
        places[at] = std::int16_t(i);
    }
    return places;
}();

static_assert(
    [] {
        for (std::size_t i = 0; i < FlagNames.size(); ++i)
            for (std::size_t j = i + 1; j < FlagNames.size(); ++j)
                if (FlagNames[i].name == FlagNames[j].name)
                    return false;
        return true;
    }(),
    "flag names must be distinct");
static_assert(std::all_of(FlagNames.begin(), FlagNames.end(),
                          [](const FlagName& f) {
                              return f.index > 0 && f.index < FlagPictureCount && f.index != 49;
                          }),
              "every name selects a country picture");

} // namespace

int LeagueFlagIndex(QByteArrayView liga) {
    const qsizetype dot = liga.indexOf('.');
    if (dot <= 0)
        return 0;
    const std::string_view key(liga.data(), std::size_t(dot));
    for (std::size_t at = keyHash(key) % FlagPlaces; FlagPlacesOfNames[at] != NoName;
         at = (at + 1) % FlagPlaces) {
        const FlagName& entry = FlagNames[std::size_t(FlagPlacesOfNames[at])];
        if (entry.name == key)
            return entry.index;
    }
    return 0;
}

} // namespace vantrel
