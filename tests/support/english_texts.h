#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

#include <gtest/gtest.h>

namespace kelvo::test {

// The program's English texts for the life of a test.
struct EnglishTexts {
  EnglishTexts() {
    EXPECT_TRUE(translator.load(QStringLiteral(":/i18n/kelvo_en.qm")));
    QCoreApplication::installTranslator(&translator);
  }
  ~EnglishTexts() { QCoreApplication::removeTranslator(&translator); }
  EnglishTexts(const EnglishTexts&) = delete;
  EnglishTexts& operator=(const EnglishTexts&) = delete;

  QTranslator translator;
};

}  // namespace kelvo::test
