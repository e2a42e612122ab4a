/*
 * Declines Russian names, posts and offices by matching word endings. A word travels in two forms:
 * lower case, which is cut and extended, and a matching form with "ё" as "е", which is only
 * compared. The rules pick a set of endings, one function applies it, and the letter case of the
 * input is then restored. Full names are first split into roles, with the sex worked out when it
 * is not given, while posts and offices are walked from left to right until the main noun is
 * declined. The case number indexes the endings, so callers must have checked it to be 1 to 6.
 */
#include "declension/rules.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace padeg {

namespace {

// --- letters -----------------------------------------------------------------

char16_t lowerChar(char16_t c)
{
    if (c >= u'А' && c <= u'Я')
        return char16_t(c + 0x20);
    // "Ё" lies outside the run from "А" to "Я", so the offset of 0x20 does not reach it.
    if (c == u'Ё')
        return u'ё';
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + 0x20);
    return c;
}

char16_t upperChar(char16_t c)
{
    if (c >= u'а' && c <= u'я')
        return char16_t(c - 0x20);
    if (c == u'ё')
        return u'Ё';
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 0x20);
    return c;
}

bool isLower(char16_t c)
{
    return (c >= u'а' && c <= u'я') || c == u'ё' || (c >= u'a' && c <= u'z');
}
bool isUpper(char16_t c)
{
    return (c >= u'А' && c <= u'Я') || c == u'Ё' || (c >= u'A' && c <= u'Z');
}
bool isLetter(char16_t c) { return isLower(c) || isUpper(c); }

Str lowered(const Str &s)
{
    Str out = s;
    std::transform(out.begin(), out.end(), out.begin(), lowerChar);
    return out;
}

// Lower case with "ё" as "е", for matching endings.
Str matchForm(const Str &s)
{
    Str out = lowered(s);
    std::replace(out.begin(), out.end(), u'ё', u'е');
    return out;
}

bool endsWith(const Str &s, const Str &tail)
{
    // The size test comes first because the subtraction is unsigned and would wrap for a word
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool endsWithAny(const Str &s, std::initializer_list<const char16_t *> tails)
{
    return std::any_of(
        tails.begin(), tails.end(), [&s](const char16_t *t) { return endsWith(s, t); });
}

bool oneOf(const Str &s, std::initializer_list<const char16_t *> words)
{
    return std::any_of(words.begin(), words.end(), [&s](const char16_t *w) { return s == w; });
}

const Str kVowels = u"аеёиоуыэюя";
// This test and the two below know lower-case letters only, so they need a matching form. The 0
// that before() gives for a missing letter matches none of them.
bool isVowel(char16_t c) { return kVowels.find(c) != Str::npos; }
bool isVelar(char16_t c) { return c == u'г' || c == u'к' || c == u'х'; }
bool isSibilant(char16_t c) { return c == u'ж' || c == u'ш' || c == u'ч' || c == u'щ'; }

// The letter before the last n letters of a matching form (0 when none).
char16_t before(const Str &m, std::size_t n) { return m.size() > n ? m[m.size() - n - 1] : 0; }

// The declined lower-case form put into the letter case of the word as it came:
// an all-capital word stays all capitals, else each unchanged letter keeps its case.
Str inCaseOf(const Str &original, const Str &declined)
{
    bool letters = false;
    bool anyLower = false;
    for (char16_t c : original) {
        letters = letters || isLetter(c);
        anyLower = anyLower || isLower(c);
    }
    Str out = declined;
    // A single capital does not show that the word is all capitals, so one-letter words go on to
    // the letter-by-letter rule.
    if (letters && !anyLower && original.size() > 1) {
        std::transform(out.begin(), out.end(), out.begin(), upperChar);
        return out;
    }
    for (std::size_t i = 0; i < original.size() && i < out.size(); ++i) {
        // Compares by position, so a changed stem keeps its new letters: "Пётр" declined to
        // "петра" gets its "П" back, while the "е" in place of "ё" stays.
        if (lowerChar(original[i]) == out[i])
            out[i] = original[i];
    }
    return out;
}

// A word as the letters to decline and what stands before and after them
// (quotes, brackets, commas).
struct Piece {
    Str lead;
    Str core;
    Str trail;
};

Piece pieceOf(const Str &w)
{
    std::size_t a = 0;
    while (a < w.size() && !isLetter(w[a]))
        ++a;
    std::size_t b = w.size();
    // A closing full stop stays in the core because isInitials() looks for it: "(А.С.)," gives the
    // lead "(", the core "А.С." and the trail "),". A word without letters goes whole into lead,
    // with an empty core.
    while (b > a && !isLetter(w[b - 1]) && w[b - 1] != u'.')
        --b;
    return {w.substr(0, a), w.substr(a, b - a), w.substr(b)};
}

// --- endings -----------------------------------------------------------------

// The form of a case: the word without its last `cut` letters and the ending
// of the case (index 1 genitive ... 5 prepositional; nominative is the word).
struct Paradigm {
    std::size_t cut;
    std::array<const char16_t *, 6> endings;
};

// Case 1 returns before the table is read, so the first ending is just a placeholder. "никита"
// with a cut of 1 in case 3 gives "никит" + "е". A word shorter than the cut comes back unchanged.
Str apply(const Str &w, const Paradigm &p, int padeg)
{
    if (padeg == 1 || w.size() < p.cut)
        return w;
    return w.substr(0, w.size() - p.cut) + p.endings[std::size_t(padeg - 1)];
}

// Chooses the instrumental ending in hardMasculine(), where Name and Surname are treated alike.
enum class Kind { Name, Surname, Common };

// A masculine word ending in a consonant.
Paradigm hardMasculine(const Str &m, bool animate, Kind kind)
{
    const char16_t last = m.empty() ? 0 : m.back();
    const bool soft = isSibilant(last) || last == u'ц';
    const char16_t *ins = u"ом";
    // After a sibilant or "ц" names take "ем" and common nouns keep "ом", save those in "ич": the
    // surname "Бабич" gives "Бабичем", the post "врач" gives "врачом".
    if (soft && kind != Kind::Common)
        ins = u"ем";
    else if (kind == Kind::Common && endsWith(m, u"ич"))
        ins = u"ем";
    // An inanimate accusative equals the nominative, hence the empty ending.
    return {0, {u"", u"а", u"у", animate ? u"а" : u"", ins, u"е"}};
}

// A word ending in "а" (either sex) or in "я".
Paradigm firstDeclension(const Str &m)
{
    const char16_t prev = before(m, 1);
    if (m.back() == u'я') {
        // After "и" the dative and prepositional are "и" too: "мария" gives "марии", but "таня"
        // gives "тане".
        if (prev == u'и')
            return {1, {u"", u"и", u"и", u"ю", u"ей", u"и"}};
        return {1, {u"", u"и", u"е", u"ю", u"ей", u"е"}};
    }
    // The letter before the ending decides the vowel: "ольга" gives "ольги", "анна" gives "анны".
    // In the instrumental a sibilant or "ц" takes "ей", so "маша" gives "машей" and "ольга" gives
    // "ольгой".
    const char16_t *gen = (isVelar(prev) || isSibilant(prev)) ? u"и" : u"ы";
    const char16_t *ins = (isSibilant(prev) || prev == u'ц') ? u"ей" : u"ой";
    return {1, {u"", gen, u"е", u"у", ins, u"е"}};
}

Paradigm softMasculine(const Str &m, bool animate)
{
    if (m.back() == u'й') {
        // Words in "ий" take "и" in the prepositional, the others "е": "юрий" gives "юрии",
        // "андрей" gives "андрее".
        const char16_t *pre = endsWith(m, u"ий") ? u"и" : u"е";
        // The cut has removed the last letter, so an inanimate accusative must put the "й" back;
        // the "ь" below is restored the same way.
        return {1, {u"", u"я", u"ю", animate ? u"я" : u"й", u"ем", pre}};
    }
    return {1, {u"", u"я", u"ю", animate ? u"я" : u"ь", u"ем", u"е"}};
}

Paradigm softFeminine() { return {1, {u"", u"и", u"и", u"ь", u"ью", u"и"}}; }

Paradigm neuter(const Str &m)
{
    if (m.back() == u'о')
        return {1, {u"", u"а", u"у", u"о", u"ом", u"е"}};
    // Only the prepositional differs from the last case: "здание" gives "здании", "поле" stays
    // "поле".
    if (endsWith(m, u"ие"))
        return {1, {u"", u"я", u"ю", u"е", u"ем", u"и"}};
    return {1, {u"", u"я", u"ю", u"е", u"ем", u"е"}};
}

// Tells adjectives by ending alone. The minimum of four letters keeps out short nouns such as
// "бой", the endings below keep out nouns such as "санаторий", and the last list names whole words
// because "ой" is also a true adjective ending, as in "городской".
bool isAdjective(const Str &m)
{
    if (m.size() < 4 || !endsWithAny(m, {u"ый", u"ий", u"ой", u"ая", u"яя", u"ое", u"ее"}))
        return false;
    // Nouns that look like adjectives.
    if (endsWithAny(m, {u"орий", u"арий", u"ерий", u"зий", u"дий", u"вий", u"бий"}))
        return false;
    return !oneOf(m, {u"герой", u"конвой", u"покой", u"строй", u"лицей"});
}

// The endings are chosen from m and put on w, so both must be forms of one word with the same
// length. Each recognised ending has two letters, which is why the cut is always 2.
Str adjective(const Str &w, const Str &m, bool animate, int padeg)
{
    if (padeg == 1)
        return w;
    const Str end = m.substr(m.size() - 2);
    const char16_t last = before(m, 2);
    const bool velar = isVelar(last);
    const bool sib = isSibilant(last);
    Paradigm p {2, {}};
    if (end == u"ый") {
        p.endings = {u"", u"ого", u"ому", animate ? u"ого" : u"ый", u"ым", u"ом"};
    } else if (end == u"ой") {
        // The instrumental turns to "им" after a velar or sibilant: "городской" gives "городским",
        // "молодой" gives "молодым".
        p.endings = {
            u"", u"ого", u"ому", animate ? u"ого" : u"ой", velar || sib ? u"им" : u"ым", u"ом"};
    } else if (end == u"ий") {
        // After a velar the "ий" is only a spelling of the hard type, so "русский" gives
        // "русского"; otherwise the soft endings apply, as in "младший", "младшего".
        if (velar)
            p.endings = {u"", u"ого", u"ому", animate ? u"ого" : u"ий", u"им", u"ом"};
        else
            p.endings = {u"", u"его", u"ему", animate ? u"его" : u"ий", u"им", u"ем"};
    } else if (end == u"ая") {
        // After a sibilant "ой" becomes "ей": "старшая" gives "старшей", "главная" gives
        // "главной". The accusative is "ую" in both.
        if (sib)
            p.endings = {u"", u"ей", u"ей", u"ую", u"ей", u"ей"};
        else
            p.endings = {u"", u"ой", u"ой", u"ую", u"ой", u"ой"};
    } else if (end == u"яя") {
        p.endings = {u"", u"ей", u"ей", u"юю", u"ей", u"ей"};
    } else if (end == u"ое") {
        p.endings = {u"", u"ого", u"ому", u"ое", velar || sib ? u"им" : u"ым", u"ом"};
    } else if (end == u"ее") {
        p.endings = {u"", u"его", u"ему", u"ее", u"им", u"ем"};
    } else {
        return w;
    }
    return apply(w, p, padeg);
}

// --- names -------------------------------------------------------------------

bool isInitials(const Str &w) { return w.find(u'.') != Str::npos; }

bool isPatronymic(const Str &m)
{
    // These stand as separate words, and some are shorter than the limit below, so they must be
    // tested first.
    if (oneOf(m, {u"оглы", u"кызы", u"улы", u"уулу"}))
        return true;
    if (m.size() < 5)
        return false;
    return endsWithAny(m, {u"ович", u"евич", u"ич"}) || endsWithAny(m, {u"вна", u"чна", u"шна"});
}

// Expects a word already taken for a patronymic: whatever is neither "кызы" nor ends in "на"
// counts as male. rolesOf() also gives that role by position, so the word need not have a
// patronymic ending.
Sex patronymicSex(const Str &m)
{
    if (oneOf(m, {u"кызы"}))
        return Sex::Female;
    if (endsWith(m, u"на"))
        return Sex::Female;
    return Sex::Male;
}

// First names can match as well ("марина" ends in "ина"), so the two-word rule in rolesOf() trusts
// a match on the second word only when the first does not match.
bool looksLikeSurname(const Str &m)
{
    if (m.size() < 4)
        return false;
    return endsWithAny(m,
        {u"ов", u"ев", u"ин", u"ын", u"ова", u"ева", u"ина", u"ына", u"ский", u"цкий", u"ская",
            u"цкая", u"ской", u"цкой", u"их", u"ых", u"енко", u"ко", u"ук", u"юк", u"ян", u"дзе",
            u"швили"});
}

bool femaleSurnameEnding(const Str &m)
{
    return m.size() >= 5 && endsWithAny(m, {u"ова", u"ева", u"ина", u"ына", u"ая", u"яя"});
}

// Men's names that end in "а" or "я".
bool maleNameInA(const Str &m)
{
    // The names are spelt with "е" for "ё" because m is a matching form: "Алёша" is found as
    // "алеша". New entries must follow this.
    return oneOf(m,
        {u"никита", u"илья", u"фома", u"кузьма", u"лука", u"савва", u"данила", u"гаврила", u"фока",
            u"иона", u"вавила", u"мина", u"кирилла", u"ерема", u"добрыня", u"миша", u"гоша",
            u"паша", u"леша", u"алеша", u"ваня", u"петя", u"вася", u"федя", u"дима", u"вова",
            u"толя", u"коля", u"сережа", u"юра", u"костя", u"гриша", u"слава", u"стася"});
}

// Women's names that end in "ь".
bool femaleNameInSoftSign(const Str &m)
{
    return oneOf(m,
        {u"любовь", u"нинель", u"адель", u"ассоль", u"эсфирь", u"рахиль", u"юдифь", u"руфь",
            u"жизель", u"изабель", u"аэлита"});
}

// The tests depend on their order. "мария" is female by ending, and "илья" escapes that through
// the list and is male further down, together with names in a consonant, "й" or "ь" such as
// "игорь". Other vowels, as in "нелли", give Unknown, which lets the surname decide.
Sex firstNameSex(const Str &m)
{
    if (m.empty())
        return Sex::Unknown;
    const char16_t last = m.back();
    if ((last == u'а' || last == u'я') && !maleNameInA(m))
        return Sex::Female;
    if (femaleNameInSoftSign(m))
        return Sex::Female;
    if (last == u'а' || last == u'я' || !isVowel(last))
        return Sex::Male;
    return Sex::Unknown;
}

// Each part of a hyphenated word by itself.
template <typename F> Str byParts(const Str &w, F declinePart)
{
    Str out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dash = w.find(u'-', start);
        const Str part = w.substr(start, dash == Str::npos ? Str::npos : dash - start);
        // An empty part is copied as it is, so doubled or trailing hyphens survive. Letter case is
        // restored for each part by itself: "Анна-Мария" in the genitive gives "Анны-Марии".
        out += part.empty() ? part : inCaseOf(part, declinePart(lowered(part), matchForm(part)));
        if (dash == Str::npos)
            break;
        out += u'-';
        start = dash + 1;
    }
    return out;
}

// Goes from the surnames that never change to the special endings and then to the general ones, so
// moving a test changes results. w is lower case and m its matching form, as byParts() passes
// them.
Str surnamePart(const Str &w, const Str &m, Sex sex, int padeg)
{
    if (m.size() < 2 || padeg == 1)
        return w;
    const char16_t last = m.back();
    // Surnames such as "Черных" have one form for all cases and both sexes.
    if (endsWithAny(m, {u"их", u"ых"}))
        return w;
    if (last == u'о' || last == u'е' || last == u'и' || last == u'у' || last == u'ю' || last == u'э'
        || last == u'ы')
        return w;
    // A final "а" after a vowel is not an ending here: "Гарсиа" stays as it is.
    if (last == u'а' && isVowel(before(m, 1)))
        return w;
    if (sex == Sex::Female) {
        // Must come before the general rule for "а", which would make the genitive "Ивановы"
        // instead of "Ивановой". The accusative alone differs from the other cases: "Иванову".
        if (m.size() >= 5 && endsWithAny(m, {u"ова", u"ева", u"ина", u"ына"}))
            return apply(w, {1, {u"", u"ой", u"ой", u"у", u"ой", u"ой"}}, padeg);
        // Also ahead of the general rule, so that "Крупская" gives "Крупской".
        if (isAdjective(m) && endsWithAny(m, {u"ая", u"яя"}))
            return adjective(w, m, true, padeg);
        if (last == u'а' || last == u'я')
            return apply(w, firstDeclension(m), padeg);
        return w; // a woman's surname in a consonant stays as it is
    }
    // The instrumental is "ым", as in "Ивановым", where the general consonant rule would give
    // "ом".
    if (m.size() >= 4 && endsWithAny(m, {u"ов", u"ев", u"ин", u"ын"}))
        return apply(w, {0, {u"", u"а", u"у", u"а", u"ым", u"е"}}, padeg);
    // The four-letter minimum leaves "Цой" to the soft rule below, which gives "Цоя". For "ий" the
    // letter before it decides: "Достоевский" gives "Достоевского", but "Палий" falls through and
    // gives "Палия".
    if (m.size() >= 4
        && (endsWithAny(m, {u"ый", u"ой"})
            || (endsWith(m, u"ий")
                && (isVelar(before(m, 2)) || isSibilant(before(m, 2)) || before(m, 2) == u'н'))))
        return adjective(w, m, true, padeg);
    if (last == u'а' || last == u'я')
        return apply(w, firstDeclension(m), padeg);
    if (last == u'й' || last == u'ь')
        return apply(w, softMasculine(m, true), padeg);
    return apply(w, hardMasculine(m, true, Kind::Surname), padeg);
}

Str firstNamePart(const Str &w, const Str &m, Sex sex, int padeg)
{
    if (m.size() < 2 || padeg == 1)
        return w;
    if (sex == Sex::Unknown)
        sex = firstNameSex(m);
    const char16_t last = m.back();
    if (sex == Sex::Female) {
        if (last == u'а' || last == u'я')
            return apply(w, firstDeclension(m), padeg);
        // "Любовь" gives "Любови"; a woman's name with any other ending is left unchanged.
        if (last == u'ь')
            return apply(w, softFeminine(), padeg);
        return w;
    }
    // The stem loses its vowel, so it is given outright: "павл" + "а" makes "павла". m is passed
    // only for the choice of endings.
    if (m == u"павел")
        return apply(u"павл", hardMasculine(m, true, Kind::Name), padeg);
    // w may hold "ё", which turns to "е" once declined: "пётр" gives "петра".
    if (m == u"петр")
        return apply(lowered(w).replace(1, 1, u"е"), hardMasculine(m, true, Kind::Name), padeg);
    if (m == u"лев")
        return apply(u"льв", hardMasculine(m, true, Kind::Name), padeg);
    // Men's names in "а" or "я" decline as women's do: "Никита" gives "Никиты".
    if (last == u'а' || last == u'я')
        return apply(w, firstDeclension(m), padeg);
    if (last == u'й' || last == u'ь')
        return apply(w, softMasculine(m, true), padeg);
    if (isVowel(last))
        return w;
    return apply(w, hardMasculine(m, true, Kind::Name), padeg);
}

Str patronymicPart(const Str &w, const Str &m, Sex sex, int padeg)
{
    if (padeg == 1 || oneOf(m, {u"оглы", u"кызы", u"улы", u"уулу"}))
        return w;
    if (endsWith(m, u"ич")) {
        // Stress moves to the ending in these four, which changes the instrumental: "Ильич" gives
        // "Ильичом", "Иванович" gives "Ивановичем".
        const bool stressed = oneOf(m, {u"ильич", u"кузьмич", u"лукич", u"фомич"});
        return apply(w, {0, {u"", u"а", u"у", u"а", stressed ? u"ом" : u"ем", u"е"}}, padeg);
    }
    // Its own table, with "ы" in the genitive and "е" in the dative: "Ивановна" gives "Ивановны"
    // and "Ивановне".
    if (endsWith(m, u"на"))
        return apply(w, {1, {u"", u"ы", u"е", u"у", u"ой", u"е"}}, padeg);
    // A word that has this role by position only declines as a first name.
    return firstNamePart(w, m, sex, padeg);
}

// Keep marks initials and empty words, which are not declined.
enum class Role { Surname, FirstName, Patronymic, Keep };

// Runs of blanks make no empty words, and declinePhrase() relies on that when it reads the first
// and last letter of a word.
std::vector<Str> splitWords(const Str &text)
{
    std::vector<Str> words;
    Str current;
    for (char16_t c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            if (!current.empty())
                words.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        words.push_back(current);
    return words;
}

Str joinWords(const std::vector<Str> &words)
{
    Str out;
    for (const Str &w : words) {
        if (!out.empty())
            out += u' ';
        out += w;
    }
    return out;
}

// The part each word of a full name plays.
std::vector<Role> rolesOf(const std::vector<Str> &words)
{
    std::vector<Role> roles(words.size(), Role::Keep);
    // Indexes into words of those that are not initials. The two helpers below take a position in
    // this list, not in words, so initials may stand anywhere without shifting the roles.
    std::vector<std::size_t> named;
    bool initials = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].empty())
            continue;
        if (isInitials(words[i]))
            initials = true;
        else
            named.push_back(i);
    }
    const auto m = [&](std::size_t k) { return matchForm(words[named[k]]); };
    const auto set = [&](std::size_t k, Role r) { roles[named[k]] = r; };
    if (named.empty())
        return roles;
    if (named.size() == 1) {
        const Str one = m(0);
        // A lone word beside initials is taken for the surname whatever its ending, as in "Грин
        // А.С.".
        if (initials || looksLikeSurname(one))
            set(0, Role::Surname);
        else if (isPatronymic(one))
            set(0, Role::Patronymic);
        else
            set(0, Role::FirstName);
        return roles;
    }
    if (named.size() == 2) {
        // "Анна Ивановна" is a name and patronymic. Failing that, the surname comes second only if
        // the second word alone looks like one; otherwise the order is surname, then name.
        if (isPatronymic(m(1)) && !isPatronymic(m(0))) {
            set(0, Role::FirstName);
            set(1, Role::Patronymic);
        } else if (looksLikeSurname(m(1)) && !looksLikeSurname(m(0))) {
            set(0, Role::FirstName);
            set(1, Role::Surname);
        } else {
            set(0, Role::Surname);
            set(1, Role::FirstName);
        }
        return roles;
    }
    // A patronymic in the middle means the surname comes last: "Иван Петрович Сидоров". Without it
    // the order is surname, name, patronymic.
    if (isPatronymic(m(1)) && !isPatronymic(m(2))) {
        set(0, Role::FirstName);
        set(1, Role::Patronymic);
        set(2, Role::Surname);
        for (std::size_t k = 3; k < named.size(); ++k)
            set(k, Role::Surname);
        return roles;
    }
    set(0, Role::Surname);
    set(1, Role::FirstName);
    // Later words share the role so that a separate "оглы" or "кызы" is reached by
    // patronymicPart(), which leaves it unchanged.
    for (std::size_t k = 2; k < named.size(); ++k)
        set(k, Role::Patronymic);
    return roles;
}

// --- posts and offices -------------------------------------------------------

bool isQuoteOpen(char16_t c)
{
    return c == u'"' || c == u'\'' || c == u'«' || c == u'(' || c == u'[' || c == u'{' || c == u'„'
        || c == u'“';
}

char16_t closingOf(char16_t c)
{
    switch (c) {
    case u'«':
        return u'»';
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    case u'„':
    case u'“':
        return u'”';
    default:
        // Straight quotes close with the same character that opens them.
        return c;
    }
}

bool hasDigit(const Str &w)
{
    return std::any_of(w.begin(), w.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// A word without letters is not counted as capitals.
bool allCapitals(const Str &w)
{
    bool letters = false;
    for (char16_t c : w) {
        if (isLower(c))
            return false;
        letters = letters || isLetter(c);
    }
    return letters;
}

bool isFunctionWord(const Str &m)
{
    return oneOf(m,
        {u"с", u"со", u"по", u"в", u"во", u"на", u"и", u"для", u"при", u"из", u"от", u"до", u"за",
            u"под", u"над", u"о", u"об", u"у", u"к", u"ко"});
}

// Words that a post or an office uses in an oblique case after a participle
// standing as a noun ("заведующий складом", "исполняющий обязанности").
bool looksOblique(const Str &m)
{
    return m == u"обязанности"
        || endsWithAny(m, {u"ом", u"ем", u"ами", u"ями", u"ой", u"ей", u"ством", u"делами"});
}

bool isParticipleNoun(const Str &m)
{
    return endsWithAny(m, {u"ющий", u"ящий", u"ущий", u"ащий", u"ющая", u"ящая", u"ущая", u"ащая"});
}

Str commonNoun(const Str &w, const Str &m, bool animate, int padeg)
{
    if (padeg == 1 || m.size() < 2)
        return w;
    // These first parts of hyphenated words do not change: "вице-президент" gives
    // "вице-президента".
    if (oneOf(m, {u"вице", u"экс", u"обер", u"унтер", u"штаб", u"лейб"}))
        return w;
    const char16_t last = m.back();
    if (last == u'а' || last == u'я')
        return apply(w, firstDeclension(m), padeg);
    if (last == u'о' || last == u'е')
        return apply(w, neuter(m), padeg);
    if (last == u'й')
        return apply(w, softMasculine(m, animate), padeg);
    if (last == u'ь') {
        // Animate words in "ь" are taken as masculine; others need one of these endings.
        // "секретарь" as a post gives "секретаря", and as an office "строитель" gives "строителя"
        // but "сеть" gives "сети".
        const bool masculine = animate || endsWithAny(m, {u"тель", u"арь", u"ырь", u"ень"});
        return masculine ? apply(w, softMasculine(m, animate), padeg)
                         : apply(w, softFeminine(), padeg);
    }
    if (isVowel(last))
        return w;
    // The "е" drops out in these nouns: "продавец" gives "продавц" + "а". The listed words keep it
    // and take the general rule, so "кузнец" gives "кузнеца".
    if (endsWith(m, u"ец") && m.size() > 3 && !isVowel(before(m, 2))
        && !oneOf(m, {u"кузнец", u"жнец", u"мудрец", u"истец", u"гонец", u"купец", u"хитрец"})) {
        // The table below holds only the animate accusative, so an inanimate noun must leave here
        // unchanged.
        if (padeg == 4 && !animate)
            return w;
        const Str stem = w.substr(0, w.size() - 2) + u"ц";
        return apply(stem, {0, {u"", u"а", u"у", u"а", u"ом", u"е"}}, padeg);
    }
    return apply(w, hardMasculine(m, animate, Kind::Common), padeg);
}

// Adjectives and the first noun of a phrase take the case; what follows the
// noun (its complements) and quoted names stay as they are.
Str declinePhrase(const Str &text, int padeg, bool animate)
{
    std::vector<Str> words = splitWords(text);
    // Even in case 1 runs of blanks come back as single spaces.
    if (padeg == 1)
        return joinWords(words);
    // Holds the awaited closing mark while a quoted name runs over several words, and 0 outside
    // quotes.
    char16_t closing = 0;
    bool headDone = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        Str &word = words[i];
        if (closing) {
            if (word.back() == closing)
                closing = 0;
            continue;
        }
        if (isQuoteOpen(word.front())) {
            const char16_t close = closingOf(word.front());
            // A lone straight quote is its own first and last character; the size test makes it
            // open a quotation instead of closing at once.
            if (!(word.size() > 1 && word.back() == close))
                closing = close;
            continue;
        }
        // Abbreviations such as "ООО" and words with digits are passed over without ending the
        // search for the main noun.
        if (headDone || allCapitals(word) || hasDigit(word))
            continue;
        const Str m = matchForm(word);
        if (isFunctionWord(m)) {
            // A preposition or "и" before any noun ends the search, so the rest stays as typed.
            headDone = true;
            continue;
        }
        if (isAdjective(m)) {
            // Before an oblique word the participle is the main noun itself: "заведующий складом"
            // gives "заведующего складом" and the walk ends. In "управляющий директор" it is an
            // adjective, so the walk goes on and gives "управляющего директора".
            const bool head = isParticipleNoun(m) && i + 1 < words.size()
                && looksOblique(matchForm(words[i + 1]));
            // Only the last part of "научно-технический" takes the case.
            const std::size_t dash = word.rfind(u'-');
            if (dash == Str::npos) {
                word = inCaseOf(word, adjective(lowered(word), m, animate, padeg));
            } else {
                const Str tail = word.substr(dash + 1);
                word = word.substr(0, dash + 1)
                    + inCaseOf(tail, adjective(lowered(tail), matchForm(tail), animate, padeg));
            }
            headDone = head;
            continue;
        }
        // Each part of a hyphenated noun declines: "врач-терапевт" gives "врача-терапевта".
        word = byParts(
            word, [&](const Str &w, const Str &pm) { return commonNoun(w, pm, animate, padeg); });
        headDone = true;
    }
    return joinWords(words);
}

} // namespace

// A patronymic decides at once, even against the first name: "Женя" alone reads as female, but
// "Женя Петрович" is male. Next comes the first name, then the surname. The answer is never
// Unknown.
Sex sexOfFullName(const Str &fio)
{
    const std::vector<Str> words = splitWords(fio);
    const std::vector<Role> roles = rolesOf(words);
    Sex byName = Sex::Unknown;
    Sex bySurname = Sex::Unknown;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Str m = matchForm(words[i]);
        switch (roles[i]) {
        case Role::Patronymic:
            return patronymicSex(m);
        case Role::FirstName:
            if (byName == Sex::Unknown)
                byName = firstNameSex(m);
            break;
        case Role::Surname:
            // A surname is used only as a sign of a woman, since the other endings do not settle
            // the sex.
            if (bySurname == Sex::Unknown && femaleSurnameEnding(m))
                bySurname = Sex::Female;
            break;
        case Role::Keep:
            break;
        }
    }
    if (byName != Sex::Unknown)
        return byName;
    if (bySurname != Sex::Unknown)
        return bySurname;
    return Sex::Male;
}

// Works on the cores of the words, so punctuation cannot hide an ending. "Иванова Анна Петровна"
// in case 3 with the sex unknown is found female by "на" and gives "Ивановой Анне Петровне".
Str declineFullName(const Str &fio, Sex sex, int padeg)
{
    const std::vector<Str> given = splitWords(fio);
    std::vector<Piece> pieces;
    std::vector<Str> words;
    for (const Str &g : given) {
        pieces.push_back(pieceOf(g));
        words.push_back(pieces.back().core);
    }
    // Sex and roles are both settled before the loop, because it overwrites the words and the
    // rules read nominative endings.
    if (sex == Sex::Unknown)
        sex = sexOfFullName(joinWords(words));
    const std::vector<Role> roles = rolesOf(words);
    for (std::size_t i = 0; i < words.size(); ++i) {
        Str &w = words[i];
        if (w.empty())
            continue;
        switch (roles[i]) {
        case Role::Surname:
            w = byParts(
                w, [&](const Str &p, const Str &m) { return surnamePart(p, m, sex, padeg); });
            break;
        case Role::FirstName:
            w = byParts(
                w, [&](const Str &p, const Str &m) { return firstNamePart(p, m, sex, padeg); });
            break;
        case Role::Patronymic:
            // Unlike the other two roles, a patronymic is not split at hyphens.
            w = inCaseOf(w, patronymicPart(lowered(w), matchForm(w), sex, padeg));
            break;
        case Role::Keep:
            break;
        }
        // pieces and words share their indexes, so each word gets back its own quotes or commas.
        w = pieces[i].lead + w + pieces[i].trail;
    }
    return joinWords(words);
}

// Posts are animate and offices are not, which shows in the accusative: "директор" gives
// "директора", while "отдел" stays "отдел".
Str declinePost(const Str &post, int padeg) { return declinePhrase(post, padeg, true); }

Str declineOffice(const Str &office, int padeg) { return declinePhrase(office, padeg, false); }

} // namespace padeg
