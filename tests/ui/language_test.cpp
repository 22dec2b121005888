// Which language a text shows, and so which patterns split its words.
#include "ui/language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The samples are whole paragraphs because a few words are not enough to tell a language by.
// Polish stands for a language that can be told apart but has no patterns.
const char* const kEnglish =
    "The keepers of the lighthouse wrote the weather in their logbook every three hours, and "
    "they were proud of it. In the winter the sea was rough and the boats did not come for "
    "weeks, but the lamp was lit every night and the log was kept with care by all of them.";
const char* const kGerman =
    "Die Leuchtturmwärter schrieben das Wetter alle drei Stunden in ihr Logbuch, und sie waren "
    "stolz darauf. Im Winter war die See rau und die Boote kamen wochenlang nicht, aber die "
    "Lampe wurde jede Nacht angezündet und das Buch wurde mit Sorgfalt von allen geführt.";
const char* const kPortuguese =
    "Os faroleiros escreviam o tempo no diário de bordo a cada três horas, e tinham orgulho "
    "disso. No inverno o mar era agitado e os barcos não vinham durante semanas, mas a lâmpada "
    "era acesa todas as noites e o diário foi mantido com cuidado por todos eles, como sempre.";
const char* const kFrench =
    "Les gardiens du phare notaient le temps dans le journal toutes les trois heures, et ils en "
    "étaient fiers. En hiver la mer était agitée et les bateaux ne venaient pas pendant des "
    "semaines, mais la lampe était allumée chaque nuit et le journal tenu avec soin par eux.";
const char* const kSwedish =
    "Fyrvaktarna skrev vädret i loggboken var tredje timme, och de var stolta över det. På "
    "vintern var havet grovt och båtarna kom inte på veckor, men lampan tändes varje natt och "
    "boken fördes med omsorg av dem alla, som den alltid har gjorts, och det var inte lätt.";
const char* const kPolish =
    "Latarnicy zapisywali pogodę w dzienniku co trzy godziny i byli z tego dumni. Zimą morze "
    "było wzburzone, a łodzie nie przypływały przez wiele tygodni, ale lampa była zapalana "
    "każdej nocy, a dziennik prowadzony starannie przez wszystkich, jak zawsze bywało tam.";

TEST(Language, WhatTheTextShows) {
  struct Case {
    const char* text;
    // Three outcomes: a tag when the language is known and has patterns, an empty string when the
    // text is long enough but matches none of those, and no value when there is too little text to
    // judge. The last two must stay distinct, since HyphenLanguage treats them differently.
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {kEnglish, "en"},
      {kGerman, "de"},
      {kPortuguese, "pt"},
      {kFrench, "fr"},
      {kSwedish, "sv"},
      {kPolish, ""},  // a language without patterns
      {"Too short to tell anything by.", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::TextLanguage(c.text), c.want) << c.text;
}

TEST(Language, ThePatternsAPageIsSetWith) {
  struct Case {
    const char* lang;
    const char* text;
    // No value here means that words are not split at all. An empty string would not do, because
    // Hyphenator::For takes it as English.
    std::optional<std::string> want;
  };
  // The text outweighs the tag when it is long enough: "de" over English text gives "en". The tag
  // survives when its main language agrees, so "pt-BR" keeps the region that the text alone,
  // giving "pt", cannot show. Too little text falls back to the tag, whereas Polish does not.
  const Case cases[] = {
      {"de", kEnglish, "en"},           // a template's wrong lang
      {"", kPortuguese, "pt"},          // no lang: not English
      {"pt-BR", kPortuguese, "pt-BR"},  // the page's own tag, region and all, when it agrees
      {"en", "A few words.", "en"},     // too short to tell: the page's
      {"", "A few words.", "en"},       // and English when it says nothing
      {"en", kPolish, std::nullopt},    // no patterns rather than the wrong ones
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::HyphenLanguage(c.lang, c.text), c.want) << c.lang << ": " << c.text;
  }
}

}  // namespace
