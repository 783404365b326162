// How the kinds of control that hold a field's value bind to it: the rows of the kind table
// that the record binding runs on. Private to the editor panel.
#pragma once

#include "db/field.h"
#include "layout_vocabulary.h"

namespace editpanel {

// Writes a text into a field, keeping the field and the text while it does: a conversion
// that fails is reported against them.
struct TextAssignment {
    db::TField* Field = nullptr;
    AnsiString Given;
    void operator()(db::TField& field, const AnsiString& text) {
        Field = &field;
        Given = text;
        field.SetAsString(text);
        Field = nullptr;
    }
};

extern const FieldBinding kEditBinding;
extern const FieldBinding kComboBoxBinding;
extern const FieldBinding kDateTimePickerBinding;

}  // namespace editpanel
