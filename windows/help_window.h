#pragma once

#include <QMainWindow>

namespace tarnovel {

// 计算说明: how to use the conversion windows, in eleven fixed lines.
class HelpWindow final : public QMainWindow {
    Q_OBJECT
  public:
    HelpWindow();

  signals:
    void closed();

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void createLines();

    QWidget *m_client;
};

} // namespace tarnovel
