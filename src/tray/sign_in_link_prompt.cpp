#include "tray/sign_in_link_prompt.hpp"

#include "build_identity/build_config.hpp"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace vornix::shell {

namespace {

QString product_name() {
  return QString::fromUtf8(build_config::product_name.data(),
                           static_cast<qsizetype>(build_config::product_name.size()));
}

}  // namespace

SignInLinkPrompt::SignInLinkPrompt(Answer answer, QObject* parent) : QObject{parent}, answer_{std::move(answer)} {}

void SignInLinkPrompt::ask(std::uint64_t question) {
  waiting_.push_back(question);
  if (!asking_) ask_next();
}

void SignInLinkPrompt::ask_next() {
  if (waiting_.empty()) {
    asking_ = false;
    return;
  }
  asking_ = true;
  auto* dialog = new QMessageBox{QMessageBox::Question, tr("Sign in to %1").arg(product_name()),
                                 tr("A sign-in link asks %1 to sign in to a Vornix account.").arg(product_name())};
  dialog->setInformativeText(
      tr("Sign in only if you have just signed in on the Vornix website yourself. Whoever the "
         "account belongs to can control your OBS."));
  QPushButton* sign_in = dialog->addButton(tr("&Sign in"), QMessageBox::AcceptRole);
  QPushButton* cancel = dialog->addButton(QMessageBox::Cancel);
  // Enter alone must not sign in: the safe answer is the default.
  dialog->setDefaultButton(cancel);
  dialog->setEscapeButton(cancel);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QMessageBox::finished, this, [this, dialog, sign_in] {
    const std::uint64_t question = waiting_.front();
    waiting_.pop_front();
    answer_(question, dialog->clickedButton() == sign_in);
    ask_next();
  });
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace vornix::shell
