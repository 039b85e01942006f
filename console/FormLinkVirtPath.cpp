/*
 * Builds a modal form with a name, two folder fields and an active flag. The public widgets
 * themselves hold the data: OK and Anuluj only set the dialog's result, and the texts stay until
 * someone changes them. Both folder buttons lead to one slot, which asks for a folder through the
 * prompts and writes its drive form into one of the two edits.
 */
#include "FormLinkVirtPath.h"

#include "FolderPaths.h"
#include "Prompts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TFLinkVirtPath::TFLinkVirtPath(QWidget* parent) : QDialog(parent) {
  setObjectName("FLinkVirtPath");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  // The object name does more than label the button: BBSelectLocationClick tells the two buttons
  // apart by it, so a name changed here must be changed there.
  auto folderButton = [this](const char* name) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    return button;
  };
  auto edit = [this](const char* name, int width) {
    auto* line = new QLineEdit(this);
    line->setObjectName(name);
    line->setFixedWidth(width);
    return line;
  };

  CBActive = new QCheckBox(QStringLiteral("Aktywny"), this);
  CBActive->setObjectName("CBActive");
  EName = edit("EName", 121);
  ELocation = edit("ELocation", 300);
  BBSelectLocation = folderButton("BBSelectLocation");
  LDestination = new QLabel(this);
  LDestination->setObjectName("LDestination");
  EDestination = edit("EDestination", 300);
  BBSelectDestination = folderButton("BBSelectDestination");
  BBOK = new QPushButton(QStringLiteral("OK"), this);
  BBOK->setObjectName("BBOK");
  BBOK->setDefault(true);
  BBAnuluj = new QPushButton(QStringLiteral("Anuluj"), this);
  BBAnuluj->setObjectName("BBAnuluj");

  auto* fields = new QGridLayout;
  // Column 3 holds no widget and takes the spare width, which keeps the edits and their folder
  // buttons together.
  fields->setColumnStretch(3, 1);
  fields->addWidget(CBActive, 0, 1, 1, 2);
  fields->addWidget(new QLabel(QStringLiteral("Nazwa:"), this), 1, 0);
  fields->addWidget(EName, 1, 1, 1, 2, Qt::AlignLeft);
  fields->addWidget(new QLabel(QStringLiteral("Położenie:"), this), 2, 0);
  fields->addWidget(ELocation, 2, 1);
  fields->addWidget(BBSelectLocation, 2, 2);
  fields->addWidget(LDestination, 3, 0);
  fields->addWidget(EDestination, 3, 1);
  fields->addWidget(BBSelectDestination, 3, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BBOK);
  buttons->addWidget(BBAnuluj);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addStretch();
  layout->addLayout(buttons);
  setFixedSize(437, 176);

  connect(BBOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BBAnuluj, &QPushButton::clicked, this, &QDialog::reject);
  connect(BBSelectLocation, &QToolButton::clicked, this, &TFLinkVirtPath::BBSelectLocationClick);
  connect(BBSelectDestination, &QToolButton::clicked, this, &TFLinkVirtPath::BBSelectLocationClick);
}

// Finds the button pressed through sender(), so it works only as the answer to a signal: in a
// plain call sender() is null, the name stays empty and the picked folder goes nowhere.
void TFLinkVirtPath::BBSelectLocationClick() {
  const auto folder = CurrentPrompts().ChooseFolder(this, QStringLiteral("Wybierz katalog"));
  // No folder picked leaves the edit as it was.
  if (!folder) return;
  const QString name = sender() ? sender()->objectName() : QString();
  if (name == QStringLiteral("BBSelectLocation")) {
    ELocation->setText(DriveFormOfFolder(*folder));
  } else if (name == QStringLiteral("BBSelectDestination")) {
    EDestination->setText(DriveFormOfFolder(*folder));
  }
}
