#include "ui/shell/MessageBoxPresenter.h"

#include "ui/kit/MessageBoxWindows.h"

#include <atomic>

namespace {

class ModalPresenter : public MessageBoxPresenter {
public:
    MessageBoxAnswer present(MessageWindow& box) override { return runModal(box); }
};

ModalPresenter g_modal;
std::atomic<MessageBoxPresenter*> g_presenter{nullptr};

} // namespace

MessageBoxAnswer MessageBoxPresenter::runModal(MessageWindow& box)
{
    return static_cast<MessageBoxAnswer>(box.exec());
}

MessageBoxPresenter& MessageBoxPresenter::current()
{
    MessageBoxPresenter* presenter = g_presenter.load();
    return presenter ? *presenter : g_modal;
}

MessageBoxPresenter* MessageBoxPresenter::install(MessageBoxPresenter* presenter)
{
    return g_presenter.exchange(presenter);
}
