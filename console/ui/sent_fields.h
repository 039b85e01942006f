#pragma once
// What "Zapisz do pamięci vezudia" compares and sends: the server's option controls and a
// user's fields, each with the model field that holds what the daemon last confirmed, and
// whether anything at all differs, so that closing the window, quitting or disconnecting can
// ask before edits are lost.
#include "model/config_records.h"
#include "model/wire_values.h"

#include <QString>
#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

class MainWindow;

// Values as the wire writes them.
inline QString WireText(const QString& text) { return text; }
inline QString WireText(bool value) { return SwitchText(value); }
template <std::integral Number>
QString WireText(Number value) {
  return QString::number(static_cast<qint64>(value));
}

// One "SOPT SET" option: how its control reads as the value to send, and its model field.
struct SoptOption {
  const char* Name;
  std::function<QString(const MainWindow&)> Control;
  std::variant<QString*, bool*, int8_t*, uint8_t*, uint16_t*, int32_t*> Field;
};

std::vector<SoptOption> GeneralOptions(Server& server);
std::vector<SoptOption> LogOptions(ServerLog& log);

// An option differs when its control's text differs from the field's own text.
bool OptionDiffers(const SoptOption& option, const QString& shown);

// The fields of "USER SET", in the order they are sent.
using UserField = std::variant<QString UserNode::*, bool UserNode::*, int32_t UserNode::*>;
std::span<const std::pair<const char*, UserField>> UserFields();

// The server's IP masks as the list shows them.
std::vector<IPAccessNode> ShownServerIPAccess(const MainWindow& window);

// True when the upload would send something (lists not read whole are not sent, so they count
// for nothing here either).
bool HasUnsentEdits(const MainWindow& window);
