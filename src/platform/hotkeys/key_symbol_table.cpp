/*
 * Translates Carbon key codes and modifier masks to their X counterparts from constant data. The
 * rows are spread at compile time into an array indexed by key code, so keysym() needs just a
 * bounds check and a read. Modifier bits take a separate path through xModifiers(), whose possible
 * results comparedModifiers() joins into one mask.
 */
#include "platform/hotkeys/key_symbol_table.h"

#include <array>

namespace kelvo::key_symbol_table {
namespace {

constexpr quint16 shiftMask = 1;    // ShiftMask
constexpr quint16 controlMask = 4;  // ControlMask
constexpr quint16 mod1Mask = 8;     // Alt
constexpr quint16 mod4Mask = 64;    // Super

// Counts from 1: functionKey(5) is 0xffbe + 4 = 0xffc2.
constexpr quint32 functionKey(int n) { return 0xffbe + quint32(n - 1); }  // XK_F1 + n - 1

// Rows may stand in any order, but if a code were listed twice the later keysym would win.
struct Row {
  quint32 code;
  quint32 keysym;
};

// By Carbon code; 0 is "no keysym".
constexpr Row rows[] = {
    {0, 'a'}, {1, 's'}, {2, 'd'}, {3, 'f'}, {4, 'h'}, {5, 'g'}, {6, 'z'}, {7, 'x'}, {8, 'c'}, {9, 'v'},
    {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'}, {15, 'r'}, {16, 'y'}, {17, 't'},
    {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {22, '6'}, {23, '5'}, {24, '='}, {25, '9'}, {26, '7'},
    {27, '-'}, {28, '8'}, {29, '0'}, {30, ']'}, {31, 'o'}, {32, 'u'}, {33, '['}, {34, 'i'}, {35, 'p'},
    {36, 0xff0d},  // Return
    {37, 'l'}, {38, 'j'}, {39, '\''}, {40, 'k'}, {41, ';'}, {42, '\\'}, {43, ','}, {44, '/'}, {45, 'n'},
    {46, 'm'}, {47, '.'},
    {48, 0xff09},  // Tab
    {49, ' '},
    {50, '`'},
    {51, 0xff08},  // BackSpace
    {53, 0xff1b},  // Escape
    {54, 0xffe4},  // Control_R (right command)
    {55, 0xffe3},  // Control_L (command)
    {56, 0xffe1},  // Shift_L
    {57, 0xffe5},  // Caps_Lock
    {58, 0xffe9},  // Alt_L (option)
    {59, 0xffeb},  // Super_L (control)
    {60, 0xffe2},  // Shift_R
    {61, 0xffea},  // Alt_R
    {62, 0xffec},  // Super_R
    {64, functionKey(17)},
    {65, 0xffae},  // KP_Decimal
    {67, 0xffaa},  // KP_Multiply
    {69, 0xffab},  // KP_Add
    {71, 0xff0b},  // Clear
    {72, 0x1008ff13},  // XF86AudioRaiseVolume
    {73, 0x1008ff11},  // XF86AudioLowerVolume
    {74, 0x1008ff12},  // XF86AudioMute
    {75, 0xffaf},  // KP_Divide
    {76, 0xff8d},  // KP_Enter
    {78, 0xffad},  // KP_Subtract
    {79, functionKey(18)},
    {80, functionKey(19)},
    {81, 0xffbd},  // KP_Equal
    {82, 0xffb0}, {83, 0xffb1}, {84, 0xffb2}, {85, 0xffb3}, {86, 0xffb4}, {87, 0xffb5}, {88, 0xffb6},
    {89, 0xffb7}, {91, 0xffb8}, {92, 0xffb9},  // KP_0 .. KP_9
    {90, functionKey(20)},
    {96, functionKey(5)}, {97, functionKey(6)}, {98, functionKey(7)}, {99, functionKey(3)},
    {100, functionKey(8)}, {101, functionKey(9)}, {103, functionKey(11)}, {105, functionKey(13)},
    {106, functionKey(16)}, {107, functionKey(14)}, {109, functionKey(10)}, {111, functionKey(12)},
    {113, functionKey(15)},
    {114, 0xff6a},  // Help
    {115, 0xff50},  // Home
    {116, 0xff55},  // Prior
    {117, 0xffff},  // Delete
    {118, functionKey(4)},
    {119, 0xff57},  // End
    {120, functionKey(2)},
    {121, 0xff56},  // Next
    {122, functionKey(1)},
    {123, 0xff51}, {124, 0xff53}, {125, 0xff54}, {126, 0xff52},  // Left, Right, Down, Up
};

// Sets the array's size. A row with a higher code would be an out-of-range write during constant
// evaluation and would not compile.
constexpr quint32 highestCode = 126;

constexpr auto table = [] {
  // The braces zero every slot, which is how codes without a row, such as 10, come to mean "no
  // keysym".
  std::array<quint32, highestCode + 1> byCode{};
  for (const Row& row : rows) byCode[row.code] = row.keysym;
  return byCode;
}();

}  // namespace

std::optional<quint32> keysym(quint32 carbonKeyCode) {
  // The range test must come first, as it keeps the index inside the array.
  if (carbonKeyCode > highestCode || table[carbonKeyCode] == 0) return std::nullopt;
  return table[carbonKeyCode];
}

quint16 xModifiers(quint32 carbonModifiers) {
  // Command with shift, 256 + 512 = 768, becomes 4 | 1 = 5.
  quint16 mask = 0;
  if (carbonModifiers & 256) mask |= controlMask;
  if (carbonModifiers & 512) mask |= shiftMask;
  if (carbonModifiers & 2048) mask |= mod1Mask;
  if (carbonModifiers & 4096) mask |= mod4Mask;
  return mask;
}

// The value is 77. Lock (2) and Mod2 (16), the usual place of Num Lock, are left out, so these
// bits take no part in a comparison.
quint16 comparedModifiers() { return shiftMask | controlMask | mod1Mask | mod4Mask; }

}  // namespace kelvo::key_symbol_table
