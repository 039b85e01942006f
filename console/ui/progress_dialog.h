#pragma once
// The progress dialog that blocks the main window while a job runs. It closes when the job
// ends; its Cancel button is the administrator's way out of a daemon that does not answer.
#include <QDialog>
#include <functional>

class QThread;
class QLabel;
class QProgressBar;
class QPushButton;

class ProgressDialog : public QDialog {
  Q_OBJECT
public:
  explicit ProgressDialog(QWidget* parent);

  QProgressBar* progressBar;
  QPushButton* cancelButton;
  // The job the dialog waits for, set by the starter: the thread starts when the dialog shows,
  // and ended tells whether its work is over; a null thread waits for nothing.
  void WaitFor(QThread* job, std::function<bool()> ended);

  // Closes the dialog whatever the job does (the connection is gone).
  void CloseDialog();

signals:
  // Cancel was pressed: the starter's side closes the connection.
  void cancelled();

public slots:
  void cancelJob();

protected:
  void showEvent(QShowEvent* event) override;  // starts the job
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

private:
  bool JobRunning() const { return Job && !JobOver(); }

  QThread* Job = nullptr;
  std::function<bool()> JobOver;
};
