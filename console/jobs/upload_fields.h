#pragma once
// What "Zapisz do pamięci vezudia" sends: the server's options and a user's fields, each with
// the model field that holds what the daemon last confirmed. The window compares the same
// fields to ask, before edits are lost, whether anything differs.
#include "model/config_records.h"
#include "model/wire_values.h"

#include <QString>
#include <concepts>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

// Values as the wire writes them.
inline QString WireText(const QString& text) { return text; }
inline QString WireText(bool value) { return SwitchText(value); }
template <std::integral Number>
QString WireText(Number value) {
  return QString::number(static_cast<qint64>(value));
}

// One "SOPT SET" option and its model field; the window reads its control.
struct SoptOption {
  const char* Name;
  std::variant<QString*, bool*, int8_t*, uint8_t*, uint16_t*, int32_t*> Field;
};

std::vector<SoptOption> GeneralOptions(Server& server);
std::vector<SoptOption> LogOptions(ServerLog& log);

// An option differs when its control's text differs from the field's own text.
bool OptionDiffers(const SoptOption& option, const QString& shown);

// The fields of "USER SET", in the order they are sent.
using UserField = std::variant<QString UserNode::*, bool UserNode::*, int32_t UserNode::*>;
std::span<const std::pair<const char*, UserField>> UserFields();
