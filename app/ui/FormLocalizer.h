// Forms are written in English; their texts are looked up in the application's one catalogue
// context by their English wording, like every other text (the forms' own contexts are not used).
#pragma once

class QWidget;

// Replaces the window title, label, button, box, tab, list, menu and command texts of `form`
// and its children by their translations.
void localizeForm(QWidget* form);
