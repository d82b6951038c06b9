// Refuses an edit that would make a field's text longer than its limit. Unlike
// QLineEdit::setMaxLength, which cuts a paste short, a paste that is too long leaves the text as
// it was; a typed character past the limit is ignored.
#pragma once

#include <QValidator>

class MaxLengthFormatter : public QValidator {
    Q_OBJECT
public:
    explicit MaxLengthFormatter(int maxLength, QObject* parent = nullptr);
    int maxLength() const { return maxLength_; }
    State validate(QString& input, int& pos) const override;

private:
    int maxLength_;
};
