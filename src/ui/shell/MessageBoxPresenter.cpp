#include "ui/shell/MessageBoxPresenter.h"

#include "ui/kit/MessageBoxWindows.h"

#include <atomic>

namespace {

class ModalPresenter : public MessageBoxPresenter {
public:
    int present(MessageWindow& box) override { return box.exec(); }
};

ModalPresenter g_modal;
std::atomic<MessageBoxPresenter*> g_presenter{nullptr};

} // namespace

MessageBoxPresenter& MessageBoxPresenter::current()
{
    MessageBoxPresenter* presenter = g_presenter.load();
    return presenter ? *presenter : g_modal;
}

MessageBoxPresenter* MessageBoxPresenter::install(MessageBoxPresenter* presenter)
{
    return g_presenter.exchange(presenter);
}
