#pragma once
// The progress dialog that blocks the main window while a job runs. It closes when the job
// ends; its Cancel button is the administrator's way out of a daemon that does not answer.
#include <QDialog>

class MyThread;
class QLabel;
class QProgressBar;
class QPushButton;

class TFContact : public QDialog {
  Q_OBJECT
public:
  explicit TFContact(QWidget* parent);

  QProgressBar* PBProgress;
  QPushButton* BBCancelContact;
  MyThread* Thread = nullptr;  // the job the dialog waits for, set by the starter

  // Closes the dialog whatever the job does (the connection is gone).
  void CloseDialog();

signals:
  // Cancel was pressed: the starter's side closes the connection.
  void CancelContact();

public slots:
  void BBCancelContactClick();

protected:
  void showEvent(QShowEvent* event) override;  // FormShow: starts the job
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  void JobEnded();
};
