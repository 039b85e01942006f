#include "ui/about_dialog.h"

#include "ui/pictures.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("aboutDialog");
  setWindowTitle(QStringLiteral("O programie..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  auto* picture = new QLabel(this);
  picture->setPixmap(Pictures::Emblem(112));
  picture->setFixedSize(112, 112);

  auto* name = new QLabel(QStringLiteral("Vortan FTP Vezudi Monitor"), this);
  QFont large = name->font();
  large.setPointSize(17);
  large.setBold(true);
  name->setFont(large);
  QPalette maroon = name->palette();
  maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
  name->setPalette(maroon);

  auto* version = new QLabel(QStringLiteral("Wersja: 1.1.2 dla Linux"), this);

  documentationLink = new QLabel(QStringLiteral("Dokumentacja programu"), this);
  documentationLink->setObjectName("documentationLink");
  QFont bold = documentationLink->font();
  bold.setBold(true);
  documentationLink->setFont(bold);
  QPalette navy = documentationLink->palette();
  navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
  documentationLink->setPalette(navy);
  documentationLink->setCursor(Qt::PointingHandCursor);
  documentationLink->installEventFilter(this);

  okButton = new QPushButton(QStringLiteral("OK"), this);
  okButton->setObjectName("okButton");
  okButton->setDefault(true);

  auto* texts = new QVBoxLayout;
  texts->addStretch();
  texts->addWidget(name);
  texts->addWidget(version);
  texts->addSpacing(12);
  texts->addWidget(documentationLink, 0, Qt::AlignLeft);
  texts->addStretch();
  auto* ok = new QHBoxLayout;
  ok->addStretch();
  ok->addWidget(okButton);
  texts->addLayout(ok);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(picture, 0, Qt::AlignVCenter);
  layout->addSpacing(12);
  layout->addLayout(texts, 1);
  setFixedSize(550, 198);

  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == documentationLink && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    emit LinkClicked();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
