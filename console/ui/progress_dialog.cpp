#include "ui/progress_dialog.h"

#include "ui/pictures.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

ProgressDialog::ProgressDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("progressDialog");
  setWindowTitle(QStringLiteral("Przesyłanie danych"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  auto* heading = new QLabel(QStringLiteral("Wymiana danych. Proszę czekać..."), this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  auto* picture = new QLabel(this);
  picture->setPixmap(Pictures::State(0));
  auto* text = new QLabel(QStringLiteral("Komunikacja z vezudiem nie powinna zająć dłużej, jak kilka chwil. Jeśli "
                                         "uważasz, że trwa ona zbyt długo, wciśnij Anuluj. Spowoduje to zamknięcie "
                                         "połączenia z vezudiem..."),
                          this);
  text->setWordWrap(true);
  progressBar = new QProgressBar(this);
  progressBar->setObjectName("progressBar");
  progressBar->setRange(0, 100);
  cancelButton = new QPushButton(QStringLiteral("Anuluj"), this);
  cancelButton->setObjectName("cancelButton");
  cancelButton->setAutoDefault(false);

  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(heading);
  texts->addWidget(text);
  top->addLayout(texts, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(progressBar);
  layout->addLayout(bottom);
  setFixedSize(420, 170);

  connect(cancelButton, &QPushButton::clicked, this, &ProgressDialog::cancelJob);
}

void ProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  progressBar->setValue(0);
  cancelButton->setEnabled(true);
  if (JobRunning() && !Job->isRunning()) Job->start();
}

void ProgressDialog::WaitFor(QThread* job, std::function<bool()> ended) {
  Job = job;
  JobOver = std::move(ended);
}

void ProgressDialog::CloseDialog() {
  if (isVisible()) done(QDialog::Accepted);
}

// The close box and Escape leave a running job alone: Cancel is the one way out, and it also
// closes the connection, as the dialog says.
void ProgressDialog::closeEvent(QCloseEvent* event) {
  if (JobRunning()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void ProgressDialog::reject() {
  if (JobRunning()) return;
  QDialog::reject();
}

void ProgressDialog::cancelJob() { emit cancelled(); }
