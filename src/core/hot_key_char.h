#pragma once

#include "core/raw_value.h"

#include <QString>

#include <optional>

namespace kelvo {

// The keys of the keyboard, in the order of their Carbon virtual key codes'
// declarations. Stored combinations keep those codes. `return_` and
// `delete_` stand for the keys named "return" and "delete".
enum class HotKeyChar {
  a, s, d, f, h, g, z, x, c, v, b, q, w, e, r, y, t,
  one, two, three, four, six, five, equal, nine, seven, minus, eight, zero,
  rightBracket, o, u, leftBracket, i, p, l, j, quote, k, semicolon, backslash, comma, slash, n, m, period, grave,
  keypadDecimal, keypadMultiply, keypadPlus, keypadClear, keypadDivide, keypadEnter, keypadMinus, keypadEquals,
  keypad0, keypad1, keypad2, keypad3, keypad4, keypad5, keypad6, keypad7, keypad8, keypad9,
  return_, tab, space, delete_, escape, command, shift, capsLock, option, control,
  rightCommand, rightShift, rightOption, rightControl, function,
  f17, volumeUp, volumeDown, mute, f18, f19, f20, f5, f6, f7, f3, f8, f9, f11, f13, f16, f14, f10, f12, f15,
  help, home, pageUp, forwardDelete, f4, end, f2, pageDown, f1, leftArrow, rightArrow, downArrow, upArrow,
};

namespace hot_key_char {

struct KeyEntry {
  HotKeyChar key;
  std::string_view name;  // the raw value
  quint32 carbonKeyCode;
};

// Every key with its name and Carbon key code, in declaration order. The
// name is the case name, except the digits and "=", "-", ",", "/", "." that
// are named by the character they type.
inline constexpr std::array<KeyEntry, 113> keys{{
    {HotKeyChar::a, "a", 0},
    {HotKeyChar::s, "s", 1},
    {HotKeyChar::d, "d", 2},
    {HotKeyChar::f, "f", 3},
    {HotKeyChar::h, "h", 4},
    {HotKeyChar::g, "g", 5},
    {HotKeyChar::z, "z", 6},
    {HotKeyChar::x, "x", 7},
    {HotKeyChar::c, "c", 8},
    {HotKeyChar::v, "v", 9},
    {HotKeyChar::b, "b", 11},
    {HotKeyChar::q, "q", 12},
    {HotKeyChar::w, "w", 13},
    {HotKeyChar::e, "e", 14},
    {HotKeyChar::r, "r", 15},
    {HotKeyChar::y, "y", 16},
    {HotKeyChar::t, "t", 17},
    {HotKeyChar::one, "1", 18},
    {HotKeyChar::two, "2", 19},
    {HotKeyChar::three, "3", 20},
    {HotKeyChar::four, "4", 21},
    {HotKeyChar::six, "6", 22},
    {HotKeyChar::five, "5", 23},
    {HotKeyChar::equal, "=", 24},
    {HotKeyChar::nine, "9", 25},
    {HotKeyChar::seven, "7", 26},
    {HotKeyChar::minus, "-", 27},
    {HotKeyChar::eight, "8", 28},
    {HotKeyChar::zero, "0", 29},
    {HotKeyChar::rightBracket, "rightBracket", 30},
    {HotKeyChar::o, "o", 31},
    {HotKeyChar::u, "u", 32},
    {HotKeyChar::leftBracket, "leftBracket", 33},
    {HotKeyChar::i, "i", 34},
    {HotKeyChar::p, "p", 35},
    {HotKeyChar::l, "l", 37},
    {HotKeyChar::j, "j", 38},
    {HotKeyChar::quote, "quote", 39},
    {HotKeyChar::k, "k", 40},
    {HotKeyChar::semicolon, "semicolon", 41},
    {HotKeyChar::backslash, "backslash", 42},
    {HotKeyChar::comma, ",", 43},
    {HotKeyChar::slash, "/", 44},
    {HotKeyChar::n, "n", 45},
    {HotKeyChar::m, "m", 46},
    {HotKeyChar::period, ".", 47},
    {HotKeyChar::grave, "grave", 50},
    {HotKeyChar::keypadDecimal, "keypadDecimal", 65},
    {HotKeyChar::keypadMultiply, "keypadMultiply", 67},
    {HotKeyChar::keypadPlus, "keypadPlus", 69},
    {HotKeyChar::keypadClear, "keypadClear", 71},
    {HotKeyChar::keypadDivide, "keypadDivide", 75},
    {HotKeyChar::keypadEnter, "keypadEnter", 76},
    {HotKeyChar::keypadMinus, "keypadMinus", 78},
    {HotKeyChar::keypadEquals, "keypadEquals", 81},
    {HotKeyChar::keypad0, "keypad0", 82},
    {HotKeyChar::keypad1, "keypad1", 83},
    {HotKeyChar::keypad2, "keypad2", 84},
    {HotKeyChar::keypad3, "keypad3", 85},
    {HotKeyChar::keypad4, "keypad4", 86},
    {HotKeyChar::keypad5, "keypad5", 87},
    {HotKeyChar::keypad6, "keypad6", 88},
    {HotKeyChar::keypad7, "keypad7", 89},
    {HotKeyChar::keypad8, "keypad8", 91},
    {HotKeyChar::keypad9, "keypad9", 92},
    {HotKeyChar::return_, "return", 36},
    {HotKeyChar::tab, "tab", 48},
    {HotKeyChar::space, "space", 49},
    {HotKeyChar::delete_, "delete", 51},
    {HotKeyChar::escape, "escape", 53},
    {HotKeyChar::command, "command", 55},
    {HotKeyChar::shift, "shift", 56},
    {HotKeyChar::capsLock, "capsLock", 57},
    {HotKeyChar::option, "option", 58},
    {HotKeyChar::control, "control", 59},
    {HotKeyChar::rightCommand, "rightCommand", 54},
    {HotKeyChar::rightShift, "rightShift", 60},
    {HotKeyChar::rightOption, "rightOption", 61},
    {HotKeyChar::rightControl, "rightControl", 62},
    {HotKeyChar::function, "function", 63},
    {HotKeyChar::f17, "f17", 64},
    {HotKeyChar::volumeUp, "volumeUp", 72},
    {HotKeyChar::volumeDown, "volumeDown", 73},
    {HotKeyChar::mute, "mute", 74},
    {HotKeyChar::f18, "f18", 79},
    {HotKeyChar::f19, "f19", 80},
    {HotKeyChar::f20, "f20", 90},
    {HotKeyChar::f5, "f5", 96},
    {HotKeyChar::f6, "f6", 97},
    {HotKeyChar::f7, "f7", 98},
    {HotKeyChar::f3, "f3", 99},
    {HotKeyChar::f8, "f8", 100},
    {HotKeyChar::f9, "f9", 101},
    {HotKeyChar::f11, "f11", 103},
    {HotKeyChar::f13, "f13", 105},
    {HotKeyChar::f16, "f16", 106},
    {HotKeyChar::f14, "f14", 107},
    {HotKeyChar::f10, "f10", 109},
    {HotKeyChar::f12, "f12", 111},
    {HotKeyChar::f15, "f15", 113},
    {HotKeyChar::help, "help", 114},
    {HotKeyChar::home, "home", 115},
    {HotKeyChar::pageUp, "pageUp", 116},
    {HotKeyChar::forwardDelete, "forwardDelete", 117},
    {HotKeyChar::f4, "f4", 118},
    {HotKeyChar::end, "end", 119},
    {HotKeyChar::f2, "f2", 120},
    {HotKeyChar::pageDown, "pageDown", 121},
    {HotKeyChar::f1, "f1", 122},
    {HotKeyChar::leftArrow, "leftArrow", 123},
    {HotKeyChar::rightArrow, "rightArrow", 124},
    {HotKeyChar::downArrow, "downArrow", 125},
    {HotKeyChar::upArrow, "upArrow", 126},
}};

// The key of a Carbon key code; none for the codes without a key and for
// every code above 126.
std::optional<HotKeyChar> fromCarbonKeyCode(quint32 code);
quint32 carbonKeyCode(HotKeyChar key);

// The lenient lookup of a key named by text: the lower-cased text against
// the lower-cased raw values and case names, the digits also by their words,
// and "=", "-", "\"", ";", "\\", ",", "/", ".", carriage return, tab and space
// also by their characters. None for anything else.
std::optional<HotKeyChar> fromName(const QString& name);

}  // namespace hot_key_char

template <>
struct RawValueTable<HotKeyChar> {
  static constexpr auto cases = [] {
    std::array<std::pair<HotKeyChar, std::string_view>, hot_key_char::keys.size()> result{};
    for (std::size_t i = 0; i < hot_key_char::keys.size(); ++i) {
      result[i] = {hot_key_char::keys[i].key, hot_key_char::keys[i].name};
    }
    return result;
  }();
};

}  // namespace kelvo
