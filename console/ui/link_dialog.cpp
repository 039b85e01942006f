/*
 * Builds the modal editor of a link or virtual path and serves its two folder buttons. The
 * constructor creates the controls, lays them out and then connects them; both folder buttons lead
 * to pickFolder, which tells them apart by object name. The edits hold paths in drive form, while
 * the folder chooser works with Linux paths, so pickFolder converts both ways. OK accepts without
 * checking any field, so that is left to the caller.
 */
#include "ui/link_dialog.h"

#include "ui/widget_kit.h"

#include "model/drive_paths.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

LinkDialog::LinkDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("linkDialog");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  auto folderButton = [this](const char* name, const QString& tip) {
    auto* button = new QToolButton(this);
    // For the two folder buttons this name is more than a label: pickFolder compares it, so a
    // rename must be made there as well.
    button->setObjectName(name);
    button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    NameByTip(button, tip);
    return button;
  };
  auto edit = [this](const char* name, int width) {
    auto* line = new QLineEdit(this);
    line->setObjectName(name);
    line->setFixedWidth(width);
    return line;
  };

  activeCheck = new QCheckBox(QStringLiteral("Aktywny"), this);
  activeCheck->setObjectName("activeCheck");
  nameEdit = edit("nameEdit", 121);
  locationEdit = edit("locationEdit", 300);
  selectLocationButton = folderButton("selectLocationButton", QStringLiteral("Wybierz położenie"));
  destinationLabel = new QLabel(this);
  destinationLabel->setObjectName("destinationLabel");
  destinationEdit = edit("destinationEdit", 300);
  // The caller sets this label's text later, so the label is tied to its edit by hand; the other
  // labels get text and edit together from LabelFor.
  destinationLabel->setBuddy(destinationEdit);
  selectDestinationButton = folderButton("selectDestinationButton", QStringLiteral("Wybierz katalog docelowy"));
  okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setObjectName("okButton");
  // Enter pressed in one of the edits accepts the dialog.
  okButton->setDefault(true);
  cancelButton = new QPushButton(QStringLiteral("Anuluj"), this);
  cancelButton->setObjectName("cancelButton");

  auto* fields = new QGridLayout;
  // Column 3 holds no widget and takes the spare width, which keeps the folder buttons next to
  // their edits.
  fields->setColumnStretch(3, 1);
  fields->addWidget(activeCheck, 0, 1, 1, 2);
  fields->addWidget(LabelFor(QStringLiteral("Nazwa:"), nameEdit), 1, 0);
  // The edit is narrower than the two columns it spans; without the alignment it would be centred
  // in them.
  fields->addWidget(nameEdit, 1, 1, 1, 2, Qt::AlignLeft);
  fields->addWidget(LabelFor(QStringLiteral("Położenie:"), locationEdit), 2, 0);
  fields->addWidget(locationEdit, 2, 1);
  fields->addWidget(selectLocationButton, 2, 2);
  fields->addWidget(destinationLabel, 3, 0);
  fields->addWidget(destinationEdit, 3, 1);
  fields->addWidget(selectDestinationButton, 3, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton);
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addStretch();
  layout->addLayout(buttons);
  setFixedSize(437, 176);

  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(selectLocationButton, &QToolButton::clicked, this, &LinkDialog::pickFolder);
  connect(selectDestinationButton, &QToolButton::clicked, this, &LinkDialog::pickFolder);
}

// Works as a slot only: sender() is null on a direct call, the name is then empty and a picked
// folder goes into neither edit.
void LinkDialog::pickFolder() {
  const QString name = sender() ? sender()->objectName() : QString();
  QLineEdit* field = name == QStringLiteral("selectLocationButton") ? locationEdit : destinationEdit;
  // The chooser gets the path now in the field, converted from its drive form, as its starting
  // folder.
  const auto folder =
      CurrentPrompts().ChooseFolder(this, QStringLiteral("Wybierz katalog"), LinuxFormOfPath(field->text()));
  // With no folder picked, the field keeps its text.
  if (!folder) return;
  if (name == QStringLiteral("selectLocationButton")) {
    // Converted back, so that a picked path has the same form as one already in the field.
    locationEdit->setText(DriveFormOfFolder(*folder));
  } else if (name == QStringLiteral("selectDestinationButton")) {
    destinationEdit->setText(DriveFormOfFolder(*folder));
  }
}
