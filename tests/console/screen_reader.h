#pragma once
// Finds the console's controls the way a screen reader or an AT-SPI client does: through Qt's
// accessibility interface, by the name a person reads and the control's role, among the
// controls that are shown. A dialog that is open takes the search first, as it takes the
// keyboard.
#include <QAccessible>
#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

namespace screen_reader {

using Roles = std::vector<QAccessible::Role>;

inline const Roles Buttons{QAccessible::PushButton, QAccessible::ButtonMenu, QAccessible::ButtonDropDown};
inline const Roles SectionButtons{QAccessible::PushButton, QAccessible::CheckBox};
inline const Roles Edits{QAccessible::EditableText};
inline const Roles CheckBoxes{QAccessible::CheckBox};
inline const Roles RadioButtons{QAccessible::RadioButton};
inline const Roles PageTabs{QAccessible::PageTab};
inline const Roles TreeItems{QAccessible::TreeItem};

inline QString Name(QAccessibleInterface* node) { return node->text(QAccessible::Name); }

inline bool Shown(QAccessibleInterface* node) {
  return !node->state().invisible && !node->state().offscreen;
}

// Every shown node below `node`, depth first.
inline void Walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit) {
  if (!node || !Shown(node)) return;
  visit(node);
  for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), visit);
}

// The window a person works in: the open dialog, else the given window.
inline QWidget* ActiveWindow(QWidget* main) {
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
  return main;
}

// A name matches when it is the text, or begins with it and goes on after a ';' (the labels
// that end in "; 0 - bez limitu").
inline bool NameMatches(const QString& name, const QString& text) {
  return name == text || (name.startsWith(text) && name.mid(text.size()).startsWith(';'));
}

// Every shown node of the window with one of the roles, depth first.
inline void WalkRoles(QWidget* window, const Roles& roles, const std::function<void(QAccessibleInterface*)>& visit) {
  Walk(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* node) {
    if (std::find(roles.begin(), roles.end(), node->role()) != roles.end()) visit(node);
  });
}

inline std::vector<QAccessibleInterface*> FindAll(QWidget* window, const QString& text, const Roles& roles) {
  std::vector<QAccessibleInterface*> found;
  WalkRoles(window, roles, [&](QAccessibleInterface* node) {
    if (NameMatches(Name(node), text)) found.push_back(node);
  });
  return found;
}

// The names of every shown node of those roles, for a message that says what was there.
inline QStringList NamesOf(QWidget* window, const Roles& roles) {
  QStringList names;
  WalkRoles(window, roles, [&](QAccessibleInterface* node) { names << Name(node); });
  return names;
}

}  // namespace screen_reader
