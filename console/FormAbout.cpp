/*
 * Builds a fixed-size modal box in which a label acts as a link. The constructor creates the
 * widgets, nests them in layouts and makes the dialog the label's event filter, since a plain
 * QLabel has no clicked signal. A left press on the label then arrives in eventFilter and leaves
 * as LinkClicked, while OK closes the box through accept.
 */
#include "FormAbout.h"

#include "ImageLists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

TFAbout::TFAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("FAbout");
  setWindowTitle(QStringLiteral("O programie..."));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  auto* picture = new QLabel(this);
  picture->setPixmap(ImageLists::Emblem(112));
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

  StaticText7 = new QLabel(QStringLiteral("Dokumentacja programu"), this);
  StaticText7->setObjectName("StaticText7");
  QFont bold = StaticText7->font();
  bold.setBold(true);
  StaticText7->setFont(bold);
  QPalette navy = StaticText7->palette();
  navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
  StaticText7->setPalette(navy);
  StaticText7->setCursor(Qt::PointingHandCursor);
  StaticText7->installEventFilter(this);

  BBOK = new QPushButton(QStringLiteral("OK"), this);
  BBOK->setObjectName("BBOK");
  BBOK->setDefault(true);

  auto* texts = new QVBoxLayout;
  texts->addStretch();
  texts->addWidget(name);
  texts->addWidget(version);
  texts->addSpacing(12);
  // AlignLeft holds the label to the width of its text; without it the label would fill the row,
  // and a press beside the text would count as a click on the link.
  texts->addWidget(StaticText7, 0, Qt::AlignLeft);
  texts->addStretch();
  auto* ok = new QHBoxLayout;
  ok->addStretch();
  ok->addWidget(BBOK);
  texts->addLayout(ok);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(picture, 0, Qt::AlignVCenter);
  layout->addSpacing(12);
  layout->addLayout(texts, 1);
  setFixedSize(550, 198);

  connect(BBOK, &QPushButton::clicked, this, &QDialog::accept);
}

// Called before the label gets the event. True ends the press here; everything else goes on to the
// base class, so the label still paints itself.
bool TFAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StaticText7 && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    emit LinkClicked();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
