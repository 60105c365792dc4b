#include "ui/shell/MessageBoxPresenter.h"

#include <QMessageBox>

#include <atomic>

namespace {

class QtMessageBoxPresenter : public MessageBoxPresenter {
public:
    int present(const QString& title, const QString& text, int kind) override
    {
        if (kind == 4) {
            return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                       ? Yes
                       : No;
        }
        QMessageBox::information(nullptr, title, text);
        return kind == 3 ? TryAgain : Ok;
    }
};

QtMessageBoxPresenter g_qtPresenter;
std::atomic<MessageBoxPresenter*> g_presenter{nullptr};

} // namespace

MessageBoxPresenter& MessageBoxPresenter::current()
{
    MessageBoxPresenter* presenter = g_presenter.load();
    return presenter ? *presenter : g_qtPresenter;
}

MessageBoxPresenter* MessageBoxPresenter::install(MessageBoxPresenter* presenter)
{
    return g_presenter.exchange(presenter);
}
