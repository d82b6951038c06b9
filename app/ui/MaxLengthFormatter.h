// Refuses an edit that would make a field's text longer than its limit. Unlike
// QLineEdit::setMaxLength, which cuts a paste short, a paste that is too long leaves the text as
// it was; a typed character past the limit is ignored.
#pragma once

#include <QValidator>

#include <climits>

class MaxLengthFormatter : public QValidator {
    Q_OBJECT
public:
    // The limit in UTF-16 units; no limit to speak of by default.
    explicit MaxLengthFormatter(int maxLength = INT_MAX, QObject* parent = nullptr);
    int maximumLength() const { return maxLength_; }
    void setMaximumLength(int maxLength) { maxLength_ = maxLength; }
    State validate(QString& input, int& pos) const override;

private:
    int maxLength_;
};
