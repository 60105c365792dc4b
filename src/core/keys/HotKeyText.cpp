#include "core/keys/HotKeyText.h"

namespace keys {

QString keyName(int key)
{
    switch (key) {
    case -1: return {};
    case 0x08: return "Backspace";
    case 0x09: return "Tab";
    case 0x0D: return "Enter";
    case 0x10: return "Shift";
    case 0x11: return "Ctrl";
    case 0x12: return "Alt";
    case 0x13: return "Pause";
    case 0x14: return "Caps Lock";
    case 0x1B: return "Esc";
    case 0x20: return "Space";
    case 33: return "PgUp";
    case 34: return "PgDn";
    case 35: return "End";
    case 36: return "Home";
    case 37: return "Left";
    case 38: return "Up";
    case 39: return "Right";
    case 40: return "Down";
    case 0x2C: return "Prnt Scrn";
    case 45: return "Ins";
    case 46: return "Del";
    case 106: return "Num *";
    case 107: return "Num +";
    case 108: return "Num Separator";
    case 109: return "Num -";
    case 110: return "Num Decimal";
    case 111: return "Num /";
    case 144: return "Num Lock";
    case 0x91: return "Scroll Lock";
    case 0xBA: return ";";
    case 0xBB: return "=";
    case 0xBC: return ",";
    case 0xBD: return "-";
    case 0xBE: return ".";
    case 0xBF: return "/";
    case 0xC0: return "`";
    case 0xDB: return "[";
    case 0xDC: return "\\";
    case 0xDD: return "]";
    case 0xDE: return "'";
    default: break;
    }
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return QString(QChar(key));
    if (key >= 0x60 && key <= 0x69)
        return QString("Num %1").arg(key - 0x60);
    if (key >= 0x70 && key <= 0x87)
        return QString("F%1").arg(key - 0x6F);
    return "Unknown";
}

} // namespace keys

QString hotKeyText(int key, unsigned modifiers)
{
    QString text;
    if (modifiers & keys::kShiftFlag)
        text += "Shift+";
    if (modifiers & keys::kCtrlFlag)
        text += "Ctrl+";
    if (modifiers & keys::kAltFlag)
        text += "Alt+";
    const QString name = keys::keyName(key);
    if (name == "Shift" || name == "Ctrl" || name == "Alt")
        return {};
    return text + name;
}
