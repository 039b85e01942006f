#pragma once
// The few kinds of control the console's pages are built from, each named and set up the one way
// every page uses it.
#include <QString>
#include <QStringList>
#include <QStyle>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;
class QTreeWidget;
class QVBoxLayout;

// Every control carries its member's name as its object name, the name tests find it by.
template <class W>
W* Named(W* object, const QString& name) {
  object->setObjectName(name);
  return object;
}

QLabel* Text(const QString& text);
// Makes a dialog at least as wide as a window manager needs to show its whole title beside its
// buttons.
void FitTitle(QWidget& dialog);
// The label of a control: a screen reader names the control by it. It must share the control's
// parent widget (Qt looks for the label there).
QLabel* LabelFor(const QString& text, QWidget* control);
// A control known by its picture alone is named by its tool tip, to the eye and to a screen
// reader.
void NameByTip(QWidget* control, const QString& tip);
QLabel* BoldText(const QString& text);
// The raised bar at the top of a page that repeats its caption.
QLabel* TitleBar(const QString& text);
// A zero width leaves the edit free to grow with its layout.
QLineEdit* Edit(const QString& name, int width = 0);
QPushButton* Button(const QString& name, const QString& text);
QPushButton* IconButton(const QString& name, QStyle::StandardPixmap icon, const QString& tip, QStyle* style);
QToolButton* FolderButton(const QString& name, const QString& tip, QStyle* style);
QCheckBox* CheckBox(const QString& name, const QString& text);
QComboBox* DropDownList(const QString& name, const QStringList& items);

struct Column {
  QString Caption;
  int Width;
};

// A read-only report list: whole rows, one at a time, columns in their fixed order.
QTreeWidget* ReportList(const QString& name, std::initializer_list<Column> columns);
// The group or user tree: one fixed root, sorted, hot-tracked.
QTreeWidget* NamesTree(const QString& name, const QString& rootText);
// Lines of text one below the other, without spacing.
QVBoxLayout* Lines(const QStringList& lines);
// An edit followed by its label, a row of the option pages. The labels wrap, so that the pages
// still fit beside the tree panel.
void AddEditRow(QGridLayout* grid, QLineEdit* edit, const QString& label);
