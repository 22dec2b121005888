// Corrections to ICU's legacy decoders where they differ from the index
// tables of the WHATWG Encoding Standard, found by tools/encoding-diff.
// Derived from the WHATWG Encoding Standard's indexes (https://encoding.spec.whatwg.org/),
// published by the WHATWG under the Creative Commons Attribution 4.0
// International License (CC BY 4.0).
#pragma once

#include <cstdint>

namespace page::whatwg {

struct Fix {
  uint32_t pointer;
  uint32_t codePoint;  // U+FFFD: the pointer names no character
};

// Big5 pointers ((lead - 0x81) * 157 + trail offset) that ICU's Big5-HKSCS
// reads otherwise; its private-use results are dropped by rule besides.
inline constexpr Fix kBig5[] = {
    {1008, 0x9F97},  {1016, 0x9F96},  {1099, 0x31C0},  {1100, 0x31C1},  {1101, 0x31C2},
    {1102, 0x31C3},  {1103, 0x31C4},  {1105, 0x31C5},  {1108, 0x31C6},  {1109, 0x31C7},
    {1112, 0x31C8},  {1114, 0x31C9},  {1115, 0x31CA},  {1116, 0x31CB},  {1117, 0x31CC},
    {1119, 0x31CD},  {1120, 0x31CE},  {1170, 0x23DA},  {1171, 0x23DB},  {1730, 0x9FA6},
    {1772, 0x9FA7},  {1779, 0x9FA8},  {1812, 0x9FA9},  {1814, 0x9FAA},  {1816, 0x9FAB},
    {1821, 0x9FAC},  {1844, 0x9FAD},  {1845, 0x9FAE},  {1847, 0x9FAF},  {1866, 0x9FB2},
    {1892, 0x9FB3},  {2082, 0x7BB8},  {2088, 0x7C06},  {2103, 0x7CCE},  {2114, 0x7DD2},
    {2123, 0x7E1D},  {2148, 0x8005},  {2151, 0x8028},  {2221, 0x83C1},  {2239, 0x84A8},
    {2244, 0x840F},  {2303, 0x89A6},  {2304, 0x89A9},  {2354, 0x8D77},  {2400, 0x90FD},
    {2413, 0x92B9},  {2477, 0x975C},  {2498, 0x97FF},  {2605, 0x9F16},  {2673, 0x8503},
    {2746, 0x5159},  {2747, 0x515B},  {2748, 0x515D},  {2749, 0x515E},  {2771, 0x936E},
    {2780, 0x7479},  {2990, 0x6D67},  {3087, 0x799B},  {3259, 0x9097},  {3301, 0x975D},
    {3436, 0x701E},  {3451, 0x5B28},  {4136, 0x7201},  {4138, 0x77D7},  {4141, 0x7E87},
    {4182, 0x99D6},  {4206, 0x91D4},  {4220, 0x60DE},  {4230, 0x6FB6},  {4241, 0x8F36},
    {4258, 0x4FBB},  {4273, 0x71DF},  {4279, 0x9104},  {4282, 0x9DF0},  {4294, 0x83CF},
    {4329, 0x5C10},  {4330, 0x79E3},  {4349, 0x5A67},  {4419, 0x8F0B},  {4422, 0x7B51},
    {4494, 0x62D0},  {4624, 0x6062},  {4694, 0x75F9},  {4708, 0x6C4A},  {4742, 0x9B2E},
    {4748, 0x9F17},  {4815, 0x50ED},  {4828, 0x5F0C},  {4902, 0x880F},  {4922, 0x62CE},
    {4982, 0x7468},  {4992, 0x7162},  {4997, 0x7250},  {5432, 0x2400},  {5433, 0x2401},
    {5434, 0x2402},  {5435, 0x2403},  {5436, 0x2404},  {5437, 0x2405},  {5438, 0x2406},
    {5439, 0x2407},  {5440, 0x2408},  {5441, 0x2409},  {5442, 0x240A},  {5443, 0x240B},
    {5444, 0x240C},  {5445, 0x240D},  {5446, 0x240E},  {5447, 0x240F},  {5448, 0x2410},
    {5449, 0x2411},  {5450, 0x2412},  {5451, 0x2413},  {5452, 0x2414},  {5453, 0x2415},
    {5454, 0x2416},  {5455, 0x2417},  {5456, 0x2418},  {5457, 0x2419},  {5458, 0x241A},
    {5459, 0x241B},  {5460, 0x241C},  {5461, 0x241D},  {5462, 0x241E},  {5463, 0x241F},
    {5464, 0x2421},  {10942, 0x5EF4}, {10946, 0x65E0}, {10948, 0x7676}, {10950, 0x96B6},
    {10957, 0x3003}, {10958, 0x4EDD}, {11204, 0x31CF}, {11210, 0x9FB0}, {11212, 0x9FB1},
    {19028, 0x5029}, {19035, 0x507D}, {19088, 0x5305}, {19096, 0x5344}, {19112, 0x537F},
    {19162, 0x5605}, {19240, 0x5A77}, {19299, 0x5E75}, {19305, 0x5ED0}, {19326, 0x5F58},
    {19355, 0x60A4}, {19398, 0x6490}, {19439, 0x6674}, {19454, 0x675E}, {19553, 0x6C9C},
    {19554, 0x6E1D}, {19557, 0x6E2F}, {19611, 0x716E}, {19643, 0x732A}, {19672, 0x745C},
    {19697, 0x74E9}, {19748, 0x7809},
};

// gb18030 two-byte pointers ((lead - 0x81) * 190 + trail offset) that the
// 2022 edition moved out of the private-use area.
inline constexpr Fix kGb18030[] = {
    {6555, 0x3000},  {7182, 0xFE10},  {7183, 0xFE12},  {7184, 0xFE11},  {7185, 0xFE13},
    {7186, 0xFE14},  {7187, 0xFE15},  {7188, 0xFE16},  {7201, 0xFE17},  {7202, 0xFE18},
    {7208, 0xFE19},  {23775, 0x9FB4}, {23783, 0x9FB5}, {23788, 0x9FB6}, {23789, 0x9FB7},
    {23795, 0x9FB8}, {23812, 0x9FB9}, {23829, 0x9FBA}, {23845, 0x9FBB},
};

// JIS X 0212 pointers (EUC-JP after 0x8F) that ICU maps from IBM's
// extensions and the standard leaves empty.
inline constexpr Fix kJis0212[] = {
    {7708, 0xFFFD}, {7709, 0xFFFD}, {7710, 0xFFFD}, {7711, 0xFFFD}, {7712, 0xFFFD}, {7713, 0xFFFD},
    {7714, 0xFFFD}, {7715, 0xFFFD}, {7716, 0xFFFD}, {7717, 0xFFFD}, {7718, 0xFFFD}, {7719, 0xFFFD},
    {7720, 0xFFFD}, {7721, 0xFFFD}, {7722, 0xFFFD}, {7723, 0xFFFD}, {7724, 0xFFFD}, {7725, 0xFFFD},
    {7726, 0xFFFD}, {7727, 0xFFFD}, {7730, 0xFFFD},
};

// Single bytes, by encoding.
struct ByteFix {
  const char* encoding;
  uint8_t byte;
  uint32_t codePoint;
};
inline constexpr ByteFix kSingleBytes[] = {
    {"windows-874", 0xDB, 0xFFFD},  {"windows-874", 0xDC, 0xFFFD}, {"windows-874", 0xDD, 0xFFFD},
    {"windows-874", 0xDE, 0xFFFD},  {"windows-874", 0xFC, 0xFFFD}, {"windows-874", 0xFD, 0xFFFD},
    {"windows-874", 0xFE, 0xFFFD},  {"windows-874", 0xFF, 0xFFFD}, {"windows-1253", 0xAA, 0xFFFD},
    {"windows-1255", 0xCA, 0x05BA},
};

}  // namespace page::whatwg
