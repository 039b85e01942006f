/*
 * Shows a modal progress box while a worker thread runs. The starter sets Thread before showing
 * the dialog; showEvent then starts the thread and closes the box when its queued JobEnded
 * arrives. Until the job has ended, closeEvent and reject refuse to close, and Cancel only emits a
 * signal, which leaves the stopping to the starter's side.
 */
#include "FormContact.h"

#include "ImageLists.h"
#include "MyThread.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TFContact::TFContact(QWidget* parent) : QDialog(parent) {
  setObjectName("FContact");
  setWindowTitle(QStringLiteral("Przesyłanie danych"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  auto* heading = new QLabel(QStringLiteral("Wymiana danych. Proszę czekać..."), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  auto* picture = new QLabel(this);
  picture->setPixmap(ImageLists::State(0));
  auto* text = new QLabel(QStringLiteral("Komunikacja z vezudiem nie powinna zająć dłużej, jak kilka chwil. Jeśli "
                                         "uważasz, że trwa ona zbyt długo, wciśnij Anuluj. Spowoduje to zamknięcie "
                                         "połączenia z vezudiem..."),
                          this);
  text->setWordWrap(true);
  PBProgress = new QProgressBar(this);
  PBProgress->setObjectName("PBProgress");
  PBProgress->setRange(0, 100);
  BBCancelContact = new QPushButton(QStringLiteral("Anuluj"), this);
  BBCancelContact->setObjectName("BBCancelContact");
  // A push button in a QDialog is auto-default, so without this Return would press Cancel.
  BBCancelContact->setAutoDefault(false);

  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(heading);
  texts->addWidget(text);
  top->addLayout(texts, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BBCancelContact);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(PBProgress);
  layout->addLayout(bottom);
  setFixedSize(420, 170);

  connect(BBCancelContact, &QPushButton::clicked, this, &TFContact::BBCancelContactClick);
}

void TFContact::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // One dialog object serves job after job, so the bar still holds the last job's value.
  PBProgress->setValue(0);
  BBCancelContact->setEnabled(true);
  // A further show event during the same job must neither start the thread again nor connect the
  // signal twice.
  if (Thread && !Thread->isRunning() && !Thread->Ended()) {
    // The dialog's own slot, so that an end reported after the dialog was reused is dropped
    // with the thread object.
    connect(Thread, &MyThread::JobEnded, Thread, [this] { JobEnded(); }, Qt::QueuedConnection);
    Thread->start();
  }
}

void TFContact::JobEnded() { CloseDialog(); }

void TFContact::CloseDialog() {
  // A disconnect may already have closed the box before the job's end is reported. done() does not
  // pass through reject(), so the refusal there does not hold it back.
  if (isVisible()) done(QDialog::Accepted);
}

// The close box and Escape leave a running job alone: Cancel is the one way out, and it also
// closes the connection, as the dialog says.
void TFContact::closeEvent(QCloseEvent* event) {
  if (Thread && !Thread->Ended()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFContact::reject() {
  // Escape reaches a QDialog through reject(), not closeEvent(), so the refusal is needed in both.
  if (Thread && !Thread->Ended()) return;
  QDialog::reject();
}

void TFContact::BBCancelContactClick() { emit CancelContact(); }
