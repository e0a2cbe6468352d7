// The SDL2 dialog backend.
#include "platform/window/sdl/sdl_dialogs.h"

#include <SDL2/SDL.h>

#include <iterator>
#include <vector>

#include "runner/core/log.h"

namespace {

constexpr int kYes = 1;
constexpr int kNo = 0;

class SdlDialogBackend final : public DialogBackend {
public:
    SdlDialogBackend(SdlDialogOwner owner, void* user) : owner_(owner), user_(user) {}

    const char* Name() const override { return "sdl"; }

    bool Open(const DialogRequest& request, DialogAnswer* answer) override {
        if (request.kind == DialogKind::Buttons) return OpenButtons(request, answer);
        if (request.kind != DialogKind::Question && request.kind != DialogKind::Message) {
            // SDL has no text field or file chooser: the runner draws those
            // windows itself and brings them here only with no one to see.
            *answer = HeadlessDialog_Answer(request);
            return true;
        }
        // Only the asynchronous form belongs to the game's window; the
        // modal one stands alone, as a blocking call's box does.
        SDL_Window* parent = request.modal || owner_ == nullptr ? nullptr : owner_(user_);
        const bool question = request.kind == DialogKind::Question;
        const SDL_MessageBoxButtonData questionButtons[] = {
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kNo, "No"},
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kYes, "Yes"},
        };
        const SDL_MessageBoxButtonData okButton[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kYes, "OK"},
        };
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_INFORMATION;
        data.window = parent;
        data.title = request.title.c_str();
        data.message = request.message.c_str();
        data.numbuttons = question ? int(std::size(questionButtons)) : int(std::size(okButton));
        data.buttons = question ? questionButtons : okButton;
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) != 0) {
            Log_Write(LogLevel::Warning, "dialog", "SDL could not show the dialog: %s", SDL_GetError());
            *answer = HeadlessDialog_Answer(request);
            return true;
        }
        // A message has only OK, whatever closed it; a question closed
        // without a button counts as No.
        answer->ok = question ? pressed == kYes : true;
        return true;
    }

    bool Poll(DialogAnswer*) override { return false; }
    void Close() override {}
    bool ShowsTextEntry() const override { return false; }

private:
    // A box with the request's buttons, modal and standing alone; the
    // answer is the index of the button pressed.
    static bool OpenButtons(const DialogRequest& request, DialogAnswer* answer) {
        std::vector<SDL_MessageBoxButtonData> buttons;
        for (size_t i = 0; i < request.buttons.size(); ++i) {
            buttons.push_back({i == 0 ? Uint32(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT) : 0u, int(i),
                               request.buttons[i].c_str()});
        }
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_ERROR;
        data.title = request.title.c_str();
        data.message = request.message.c_str();
        data.numbuttons = int(buttons.size());
        data.buttons = buttons.data();
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) != 0) {
            Log_Write(LogLevel::Warning, "dialog", "SDL could not show the dialog: %s", SDL_GetError());
            *answer = HeadlessDialog_Answer(request);
            return true;
        }
        answer->button = pressed >= 0 && size_t(pressed) < request.buttons.size() ? pressed : -1;
        return true;
    }

    SdlDialogOwner owner_;
    void* user_;
};

}  // namespace

std::unique_ptr<DialogBackend> SdlDialogs_Create(SdlDialogOwner owner, void* user) {
    return std::make_unique<SdlDialogBackend>(owner, user);
}

