#include "ui/widget_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QFontMetrics>
#include <QSpacerItem>
#include <initializer_list>

QLabel* Text(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void FitTitle(QWidget& dialog) {
  // Title bars are commonly drawn in bold, with an icon and three buttons beside the text.
  constexpr int kTitleBarExtras = 160;
  QFont font = dialog.font();
  font.setBold(true);
  const int needed = QFontMetrics(font).horizontalAdvance(dialog.windowTitle()) + kTitleBarExtras;
  // Qt's own dialogs size themselves from their layouts (an input box builds its layout only
  // when asked for its size): only a spacer in the layout keeps them this wide.
  (void)dialog.sizeHint();
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()); grid && dialog.inherits("QMessageBox")) {
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
    return;
  }
  if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout());
      box && box->sizeConstraint() != QLayout::SetDefaultConstraint) {
    box->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    return;
  }
  if (dialog.maximumWidth() < needed) dialog.setMaximumWidth(needed);  // a fixed size grows too
  if (dialog.minimumWidth() < needed) dialog.setMinimumWidth(needed);
}

QLabel* LabelFor(const QString& text, QWidget* control) {
  QLabel* label = Text(text);
  label->setBuddy(control);
  return label;
}

void NameByTip(QWidget* control, const QString& tip) {
  control->setToolTip(tip);
  control->setAccessibleName(tip);
}

QLabel* BoldText(const QString& text) {
  QLabel* label = Text(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* TitleBar(const QString& text) {
  QLabel* bar = BoldText(text);
  bar->setAlignment(Qt::AlignCenter);
  bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
  bar->setAutoFillBackground(true);
  bar->setBackgroundRole(QPalette::Button);
  bar->setMinimumHeight(22);
  return bar;
}

QLineEdit* Edit(const QString& name, int width) {
  auto* edit = Named(new QLineEdit, name);
  if (width > 0) edit->setFixedWidth(width);
  return edit;
}

QPushButton* Button(const QString& name, const QString& text) {
  auto* button = Named(new QPushButton(text), name);
  button->setAutoDefault(false);
  return button;
}

QPushButton* IconButton(const QString& name, QStyle::StandardPixmap icon, const QString& tip, QStyle* style) {
  auto* button = Named(new QPushButton, name);
  button->setAutoDefault(false);
  button->setIcon(style->standardIcon(icon));
  NameByTip(button, tip);
  return button;
}

QToolButton* FolderButton(const QString& name, const QString& tip, QStyle* style) {
  auto* button = Named(new QToolButton, name);
  button->setIcon(style->standardIcon(QStyle::SP_DirOpenIcon));
  NameByTip(button, tip);
  return button;
}

QCheckBox* CheckBox(const QString& name, const QString& text) { return Named(new QCheckBox(text), name); }

QComboBox* DropDownList(const QString& name, const QStringList& items) {
  auto* list = Named(new QComboBox, name);
  list->addItems(items);
  return list;
}

QTreeWidget* ReportList(const QString& name, std::initializer_list<Column> columns) {
  auto* list = Named(new QTreeWidget, name);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setItemsExpandable(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setAllColumnsShowFocus(true);
  list->setSortingEnabled(false);
  list->setIconSize(QSize(16, 16));
  QStringList captions;
  for (const Column& column : columns) captions << column.Caption;
  list->setHeaderLabels(captions);
  QHeaderView* header = list->header();
  header->setSectionsClickable(false);
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(16);
  int index = 0;
  for (const Column& column : columns) list->setColumnWidth(index++, column.Width);
  return list;
}

QTreeWidget* NamesTree(const QString& name, const QString& rootText) {
  auto* tree = Named(new QTreeWidget, name);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setMouseTracking(true);  // hot tracking of the node under the mouse
  tree->setSortingEnabled(true);
  tree->sortByColumn(0, Qt::AscendingOrder);
  auto* root = new QTreeWidgetItem(tree, QStringList(rootText));
  root->setExpanded(true);
  return tree;
}

QVBoxLayout* Lines(const QStringList& lines) {
  auto* layout = new QVBoxLayout;
  layout->setSpacing(0);
  for (const QString& line : lines) layout->addWidget(Text(line));
  return layout;
}

void AddEditRow(QGridLayout* grid, QLineEdit* edit, const QString& label) {
  const int row = grid->rowCount();
  QLabel* text = Text(label);
  text->setWordWrap(true);
  text->setBuddy(edit);  // messages about the edit name it by its label
  grid->addWidget(edit, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(text, row, 1);
}
