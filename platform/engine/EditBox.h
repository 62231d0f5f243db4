#pragma once

#include "platform/engine/Label.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/Widget.h"

#include <string>

namespace velmora::engine {

class EditBox;

// Told what the user does in an edit box.
class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* editBox) { (void)editBox; }
    virtual void editBoxTextChanged(EditBox* editBox, const std::string& text) { (void)editBox; (void)text; }
    virtual void editBoxEditingDidEnd(EditBox* editBox) { (void)editBox; }
    // The return key was pressed.
    virtual void editBoxReturn(EditBox* editBox) = 0;
};

// A one-line text field over a nine-slice background. A tap focuses it; text then arrives from
// the platform's keyboard (or a test) through insertText/deleteBackward/pressReturn.
class EditBox : public Widget {
public:
    enum class InputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
    enum class InputFlag { PASSWORD, SENSITIVE, INITIAL_CAPS_WORD, INITIAL_CAPS_SENTENCE,
                           INITIAL_CAPS_ALL_CHARACTERS, LOWERCASE_ALL_CHARACTERS };
    enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO, NEXT };

    static EditBox* create(const Size& size, Scale9Sprite* background);
    static EditBox* create(const Size& size, const std::string& background,
                           TextureResType type = TextureResType::LOCAL);
    bool initWithSizeAndBackground(const Size& size, Scale9Sprite* background);

    // Cut to the maximum length (in characters) when there is one.
    void setText(const std::string& text);
    const std::string& getText() const { return text_; }
    void setFont(const std::string& font, float size);
    void setFontName(const std::string& font);
    void setFontSize(float size);
    void setFontColor(const Color3B& color);
    void setFontColor(const Color4B& color);
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }
    void setPlaceholderFont(const std::string& font, float size);
    void setPlaceholderFontName(const std::string& font);
    void setPlaceholderFontSize(float size);
    void setPlaceholderFontColor(const Color3B& color);
    void setPlaceholderFontColor(const Color4B& color);
    // Characters (UTF-8 code points); 0 or negative = no limit.
    void setMaxLength(int length);
    int getMaxLength() const { return maxLength_; }
    void setInputMode(InputMode mode) { inputMode_ = mode; }
    InputMode getInputMode() const { return inputMode_; }
    void setInputFlag(InputFlag flag);
    InputFlag getInputFlag() const { return inputFlag_; }
    bool isPassword() const { return inputFlag_ == InputFlag::PASSWORD; }
    void setReturnType(KeyboardReturnType type) { returnType_ = type; }
    KeyboardReturnType getReturnType() const { return returnType_; }
    void setDelegate(EditBoxDelegate* delegate) { delegate_ = delegate; }
    EditBoxDelegate* getDelegate() const { return delegate_; }

    // The label showing the text (masked for passwords) and the placeholder label.
    Label* getTextLabel() const { return textLabel_; }
    Label* getPlaceholderLabel() const { return placeholderLabel_; }
    Scale9Sprite* getBackground() const { return background_; }
    // Shown (blinking) at the end of the text while the box is being typed into.
    Label* getCaret() const { return caret_; }

    // Keyboard side: the edit box being typed into, or null.
    static EditBox* getFocused();
    void openKeyboard();
    void closeKeyboard();
    bool isEditing() const;
    // Appends what fits under the maximum length.
    void insertText(const std::string& text);
    void deleteBackward();
    // Ends editing and calls editBoxReturn.
    void pressReturn();

    void setContentSize(const Size& size) override;
    void onExit() override;

    EditBox() = default;

protected:
    ~EditBox() override;
    void releaseUpEvent() override;

private:
    void refresh();
    void placeCaret();
    void showCaret(bool shown);

    Scale9Sprite* background_ = nullptr;
    Label* textLabel_ = nullptr;
    Label* placeholderLabel_ = nullptr;
    Label* caret_ = nullptr;
    std::string text_;
    std::string placeholder_;
    int maxLength_ = 0;
    InputMode inputMode_ = InputMode::SINGLE_LINE;
    InputFlag inputFlag_ = InputFlag::INITIAL_CAPS_ALL_CHARACTERS;
    KeyboardReturnType returnType_ = KeyboardReturnType::DEFAULT;
    EditBoxDelegate* delegate_ = nullptr;
};

}  // namespace velmora::engine
