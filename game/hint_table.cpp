// The hint rules of both halves of the story and the 54 hint sentences.

#include "game/hint_table.h"

#include <array>
#include <cstddef>

namespace quorvane::hints {
namespace {

using G = QuorvaneGameManager;

// While doesHaveAfterStory is 1.
constexpr HintRule kSecondHalf[] = {
    {&G::doesHaveLastKey, 1, 1},
    {&G::doesHaveSetPortion, 0, 2},
    {&G::doesHaveSetKeyBreak, 0, 3},
    {&G::doesHaveLastPanelOnA, 0, 4},
    {&G::doesHaveLastPanel, 0, 5},
    {&G::doesHaveSewing, 0, 6},
    {&G::doesHaveSetHeart, 0, 7},
    {&G::doesHaveHeart, 0, 8},
    {&G::doesHavePortionGet, 0, 9},
    {&G::doesHavePortion, 0, 10},
    {&G::doesHaveMoonPanelOnA, 0, 11},
    {&G::doesHaveMoonPanel, 0, 12},
    {&G::doesHaveKeyBreak, 0, 13},
    {&G::doesHaveSpoonDeath, 0, 14},
    {&G::doesHaveDeathPieTable, 0, 15},
    {&G::doesHaveSetOnPanel, 0, 16},
    {&G::doesHaveSetDeathDrink, 0, 17},
    {&G::doesHaveSetWheat, 0, 18},
    {&G::doesHaveSetAppleOn, 0, 19},
    {&G::doesHaveDeathDrink, 0, 20},
    {&G::doesHaveEmblemOn, 0, 21},
    {&G::doesHaveEmblem, 0, 22},
    {&G::doesHaveCartainLOpen, 0, 23},
    {&G::doesHaveWheat, 0, 24},
    {&G::doesHaveAppleCook, 0, 25},
    {&G::doesHaveSetDarkFlower, 0, 26},
    {&G::doesHaveDarkFlower, 0, 27},
    {&G::doesHaveSetCheese, 0, 28},
    {&G::doesHaveCheese, 0, 29},
    {&G::doesHaveDogDonuts, 0, 30},
    {&G::doesHaveDonuts, 0, 31},
    {&G::doesHaveRainPanelOnA, 0, 32},
    {&G::doesHaveRainPanel, 0, 33},
    {&G::doesHavePaperOn, 0, 34},
    {&G::doesHaveApple, 0, 35},
    {&G::doesHaveAppleOn, 0, 36},
    {&G::doesHaveSnakeDoorOpen, 0, 37},
    {&G::doesHaveRatHouseOpen, 0, 38},
    {&G::doesHaveHorseOn, 0, 39},
    {&G::doesHaveGrassChampagne, 0, 40},
    {&G::doesHaveOnPanel, 0, 41},
    {&G::doesHaveAwakeDog, 0, 42},
    {&G::doesHaveCloudPanelOnA, 0, 43},
    {&G::doesHaveCloud, 0, 44},
    {&G::doesHaveCartainROpen, 0, 45},
    {&G::doesHaveCockie, 0, 46},
    {&G::doesHaveStormPanelOnA, 0, 47},
    {&G::doesHaveNeedle, 0, 48},
};

// While doesHaveAfterStory is 0. The first two rules test the same flag for 1
// and for 0, so some sentence always holds.
constexpr HintRule kFirstHalf[] = {
    {&G::doesHaveMoonPanelOn, 1, 49},
    {&G::doesHaveMoonPanelOn, 0, 11},
    {&G::doesHaveMoonPanel, 0, 12},
    {&G::doesHaveKey2, 0, 13},
    {&G::doesHaveSpoon, 0, 14},
    {&G::doesHavePieTable, 0, 15},
    {&G::doesHaveSetOnPanel, 0, 16},
    {&G::doesHaveSetWheat, 0, 18},
    {&G::doesHaveSetAppleOn, 0, 19},
    {&G::doesHaveCartainLOpen, 0, 50},
    {&G::doesHaveWheat, 0, 51},
    {&G::doesHaveAppleCook, 0, 25},
    {&G::doesHaveSetFlower, 0, 52},
    {&G::doesHaveFlower, 0, 27},
    {&G::doesHaveSetCheese, 0, 28},
    {&G::doesHaveCheese, 0, 29},
    {&G::doesHaveDogDonuts, 0, 30},
    {&G::doesHaveDonuts, 0, 31},
    {&G::doesHaveRainPanelOn, 0, 32},
    {&G::doesHaveRainPanel, 0, 33},
    {&G::doesHavePaperOn, 0, 34},
    {&G::doesHaveApple, 0, 35},
    {&G::doesHaveAppleOn, 0, 36},
    {&G::doesHaveSnakeDoorOpen, 0, 37},
    {&G::doesHaveRatHouseOpen, 0, 38},
    {&G::doesHaveHorseOn, 0, 39},
    {&G::doesHaveGrassChampagne, 0, 40},
    {&G::doesHaveOnPanel, 0, 41},
    {&G::doesHaveAwakeDog, 0, 42},
    {&G::doesHaveCloudPanelOn, 0, 43},
    {&G::doesHaveCloud, 0, 44},
    {&G::doesHaveCartainROpen, 0, 45},
    {&G::doesHaveCockie, 0, 46},
    {&G::doesHaveSunPanelOn, 0, 53},
    {&G::doesHaveNeedle, 0, 48},
    {&G::doesHaveSun, 0, 54},
};

// Sentence n is entry n - 1. Some pairs (23 and 50, 24 and 51, 26 and 52)
// differ only by a full stop or the spelling of one word; both are kept.
constexpr std::array<HintText, kHintTextCount> kTexts = {{
    // 1
    {"Open the last door and escape from this world",
     "最後の扉を開けてこの世界から脱出しましょう",
     "마지막 문을 열고 이 세상에서 탈출합시다."},
    // 2
    {"Put a potion in the mixer",
     "ミキサーにポーション入れましょう",
     "믹서기에 포션을 넣어보세요."},
    // 3
    {"Let's put a broken key in the mixer",
     "ミキサーに壊れた鍵を入れましょう",
     "믹서기에 고장난 열쇠를 넣어보세요."},
    // 4
    {"Fit the lobster panel you got into the plate hanging above the pot.",
     "手に入れたロブスターのパネルを壺の上に吊り下がっているプレートにはめてみましょう。",
     "얻은 랍스터 패널을 항아리 위에 매달려 있는 플레이트에 끼워보세요."},
    // 5
    {"Let's fix the broken teddy bear with a sewing set",
     "壊れたテディベアを裁縫セットで直しましょう",
     "고장난 테디베어를 바느질 세트로 고쳐보세요."},
    // 6
    {"Let's take the sewing set that came out",
     "出てきた裁縫セットを取りましょう",
     "나온 바느질 세트를 가지세요."},
    // 7
    {"Let's put the heart emblem on the angel's chest",
     "天使の胸にハートのエンブレムをはめましょう",
     "천사의 가슴에 하트 엠블럼을 끼워보세요."},
    // 8
    {"Take the heart emblem floating in the accumulated water",
     "溜まった水に浮かぶハートのエンブレムを取りましょう",
     "고인 물에 뜨는 하트 엠블럼을 집으세요."},
    // 9
    {"Let's take the potion that came out",
     "出てきたポーションを取りましょう",
     "나온 포션을 가지세요."},
    // 10
    {"Let's solve the puzzle of the devil's spear. The hint is an angel room ornament",
     "悪魔の槍のパズルを解きましょう。ヒントは天使の部屋のオーナメント",
     "얻악마의 창 퍼즐을 풀어보세요. 힌트는 천사의 방 오너먼트"},
    // 11
    {"Fit the moon panel you got to the plate hanging above the pot.",
     "手に入れた月のパネルを壺の上に吊り下がっているプレートにはめてみましょう。",
     "얻은 달 패널을 항아리 위에 매달려 있는 플레이트에 끼워보세요."},
    // 12
    {"Solve the puzzle on the wall of the room where the angel is. Combine hints on the pink desk pattern, paintings next to the vase, the feet of the duo, the large hand, and the label of the bottle.",
     "天使のいる部屋の壁のパズルを解きましょう。ピンクの机の模様・花瓶の横の絵画・二人組の足元・大きな手・ビンのラベルにあるヒントを組み合わせてみましょう。",
     "천사가 있는 방 벽의 퍼즐을 풀어보세요. 분홍색 책상 모양, 꽃병 옆 그림, 2인조 커플의 발밑, 큰 손, 병 라벨에 있는 힌트를 참조해 보세요."},
    // 13
    {"Take the key in the jelly",
     "ゼリーの中の鍵を取りましょう",
     "젤리안의 열쇠를 집으세요."},
    // 14
    {"Take a pie spoon",
     "パイのスプーンを取りましょう",
     "파이스푼을 집으세요."},
    // 15
    {"Put a pie on the table on the table",
     "テーブルのお皿にパイを置きましょう",
     "테이블 접시에 파이를 놓으세요."},
    // 16
    {"Let's switch on the mixer",
     "ミキサーのスイッチをはめましょう",
     "믹서기의 스위치를 끼우세요."},
    // 17
    {"Let's put skeleton bottle in the mixer",
     "ミキサーに骸骨の瓶を入れましょう",
     "믹서기에 해골병을 넣으세요."},
    // 18
    {"Let's put wheat in the mixer",
     "ミキサーに小麦を入れましょう",
     "믹서기에 밀을 넣으세요."},
    // 19
    {"Let's put apples in the mixer",
     "ミキサーにりんごを入れましょう",
     "믹서기에 사과를 넣으세요."},
    // 20
    {"Let's take a bottle of the skeleton from the open shelf",
     "開いた棚から骸骨の瓶を取りましょう",
     "열린 선반에서 해골 병을 집으세요."},
    // 21
    {"Let's put the devil's emblem on a shelf with medicine",
     "薬のある棚に悪魔のエンブレムをはめましょう",
     "약이 있는 선반에 악마 엠블럼을 끼워보세요."},
    // 22
    {"Let's take the devil's emblem in the room of the gift box",
     "プレゼントボックスの部屋にある悪魔のエンブレムを取りましょう",
     "선물상자 방에 있는 악마 엠블럼을 뽑으세요."},
    // 23
    {"Let's fasten the unpolished curtains with apples.",
     "開いてないカーテンをりんごの皮で留めましょう",
     "열려있지 않은 커튼을 사과껍질로 고정해보세요."},
    // 24
    {"Let's solve the puzzle of the eye drawn in the pot. For hints, look at the duo sitting in a chair with a unicorn.",
     "壺に描かれた目のパズルを解きましょう。ヒントはユニコーンと椅子に座った二人組を見てみましょう",
     "항아리에 그려진 눈 퍼즐을 풀어보세요. 힌트는 유니콘과 의자에 앉은 2인조 커플을 보세요."},
    // 25
    {"Ask the rat to peel the apples",
     "ネズミにりんごを剥いてもらいましょう",
     "쥐에게 사과를 깎아 달라고 해보세요."},
    // 26
    {"Let's insert flowers in the pot",
     "壺に花を挿しましょう",
     "항아리에 꽃을 꽂으세요."},
    // 27
    {"Let's solve the lantern puzzle. The hint is the arrangement of coffee spoons.",
     "ランタンのパズルを解きましょう。ヒントはコーヒースプーンの並びです。",
     "랜턴 퍼즐을 풀어보세요. 힌트는 커피 스푼의 줄입니다."},
    // 28
    {"Let's put the cheese on a rat room plate",
     "チーズをネズミの部屋のお皿に乗せましょう",
     "치즈를 쥣방 접시에 올려놓으세요."},
    // 29
    {"Take the cheese on the jelly",
     "ゼリーの上のチーズを取りましょう",
     "젤리 위에 치즈를 가지세요."},
    // 30
    {"According to the poster in the rat room, there seems to be animals that likes donuts",
     "ネズミの部屋のポスターによると、ドーナッツが好きな動物がいるようです",
     "쥣방 포스터에 의하면 도넛을 좋아하는 동물이 있는 것 같아요."},
    // 31
    {"Let's take a submerged donut",
     "水没しているドーナツを取りましょう",
     "물에 잠긴 도넛을 꺼내세요."},
    // 32
    {"Fit the rain panel you got to the plate hanging above the pot.",
     "手に入れた雨のパネルを壺の上に吊り下がっているプレートにはめてみましょう。",
     "얻은 비 패널을 항아리 위에 매달려 있는 플레이트에 끼워 보세요."},
    // 33
    {"The flipped unicorn is holding something",
     "めくれたユニコーンが何か持っています",
     "벗겨진 유니콘이 뭔가 가지고 있어요."},
    // 34
    {"The horn of the unicorn seems to be turning over",
     "ユニコーンのツノがめくれているようです",
     "유니콘의 뿔이 벗겨져 있는 것 같아요."},
    // 35
    {"Let's take the apple stuck in the horn",
     "ツノに刺さったりんごを取りましょう",
     "뿔에 박힌 사과를 잡으세요."},
    // 36
    {"Let's drop apples with scissors",
     "りんごをハサミを使って落としましょう",
     "사과를 가위로 떨어뜨려보세요."},
    // 37
    {"Let's solve the puzzle of the green door. The hint is the color of the gift box, rat room, duck, tile room, sheep paintings",
     "緑のドアのパズルを解きましょう。ヒントはプレゼントボックス・ネズミの部屋・鴨・タイルの部屋・羊の絵画にある花の色です",
     "녹색 문의 퍼즐을 풀어보세요. 힌트는 선물상자, 쥣방, 오리, 타일방, 양의 그림에 있는 꽃 색깔입니다."},
    // 38
    {"Let's solve the puzzle of the small door. Let's look at the drinks poured",
     "小さい扉のパズルを解きましょう。ヒントは注いだドリンクを見てみましょう",
     "작은 문 퍼즐을 풀어보세요. 힌트는 부은 드링크를 봅시다."},
    // 39
    {"It seems that there is something in the glass I poured",
     "注いだグラスの中に何かいるようです",
     "부은 잔 속에 뭔가 있는 것 같아요."},
    // 40
    {"Pour a bottle into the glass",
     "グラスにボトルを注ぎましょう",
     "잔에 병을 따릅시다."},
    // 41
    {"Let's solve the puzzle of the gift box. Tips should be the sock pattern.",
     "プレゼントボックスのパズルを解きましょう。ヒントは靴下の模様を拡大しましょう。",
     "선물상자의 퍼즐을 풀어보세요. 힌트는 양말 모양을 확대해봅시다."},
    // 42
    {"Let's wake up a dog with the needle we have obtained",
     "手に入れた針で犬を起こしましょう",
     "얻은 바늘로 개를 깨워봅시다."},
    // 43
    {"Fit the cloud panel you got into the plate hanging above the pot.",
     "手に入れた雲のパネルを壺の上に吊り下がっているプレートにはめてみましょう。",
     "얻은 구름 패널을 항아리 위에 매달려 있는 플레이트에 끼워 보세요."},
    // 44
    {"A green panel is caught on the wooden leaves.",
     "木の葉っぱに緑のパネルが引っかかってます。",
     "나뭇잎에 녹색 패널이 걸려 있어요."},
    // 45
    {"The octopus seems to want cookies",
     "タコはクッキーを欲しがっているようです",
     "문어가 쿠키를 원하는 것 같아요."},
    // 46
    {"Let's take a cookie from the gift box",
     "プレゼントボックスから出たクッキーを取りましょう",
     "선물상자에서 나온 쿠키를 잡으세요."},
    // 47
    {"Fit the tornado panel you got to the plate hanging above the pot.",
     "手に入れた竜巻のパネルを壺の上に吊り下がっているプレートにはめてみましょう。",
     "얻은 토네이도 패널을 항아리 위에 매달려 있는 플레이트에 끼워 보세요."},
    // 48
    {"Tap the suspended painting puzzle to solve it. It will be one picture.",
     "吊り下がっている絵画のパズルをタップして解きましょう。一枚の絵になります。",
     "매달려 있는 그림 퍼즐을 탭 해서 풀어보세요. 한 장의 그림이 됩니다."},
    // 49
    {"Open the keyhole floating in the accumulated water and escape",
     "溜まった水に浮かぶ鍵穴を開けて脱出しましょう",
     "고인 물에 뜨는 열쇠 구멍을 뚫고 탈출합시다."},
    // 50
    {"Let's fasten the unpolished curtains with apples",
     "開いてないカーテンをりんごの皮で留めましょう",
     "열려있지 않은 커튼을 사과껍질로 고정해보세요."},
    // 51
    {"Let's solve the puzzle of the eye drawn in the pot. For hints, look at the duo sitting in a chair with a unicorn.",
     "ツボに描かれた目のパズルを解きましょう。ヒントはユニコーンと椅子に座った二人組を見てみましょう",
     "항아리에 그려진 눈 퍼즐을 풀어보세요. 힌트는 유니콘과 의자에 앉은 2인조 커플을 보세요."},
    // 52
    {"Let's insert flowers in the pot.",
     "壺に花を挿しましょう",
     "항아리에 꽃을 꽂으세요."},
    // 53
    {"Fit the solar panel you got to the plate hanging above the pot.",
     "手に入れた太陽のパネルを壺の上に吊り下がっているプレートにはめてみましょう。",
     "얻은 태양 패널을 항아리 위에 매달려 있는 플레이트에 끼워 보세요."},
    // 54
    {"Let's solve the puzzle of the hat that the duck is wearing. The hint is the ribbon for the gift box.",
     "カモが被っている帽子のパズルを解きましょう。ヒントはプレゼントボックスのリボンです。",
     "오리가 쓰고 있는 모자 퍼즐을 풀어보세요. 힌트는 선물상자 리본입니다."},
}};

// Every rule names a sentence that exists.
constexpr bool namesSentences(std::span<const HintRule> rules) {
    // The lower bound matters as much as the upper one: sentences count from 1, so a rule whose
    // text was left out would hold 0 and is refused here. Only the number is checked. Whether the
    // flag and the value fit the sentence is not, so a rule pointing at the wrong but existing
    // sentence passes.
    for (const HintRule& rule : rules)
        if (rule.text < 1 || rule.text > kHintTextCount) return false;
    // Reached only when no rule was refused; a table without rules would pass too.
    return true;
}
// Evaluated while compiling, so a wrong number stops the build and costs nothing at run time.
// hintText() can therefore index without a check for any number taken from these tables. The check
// does not notice shifted numbers: a sentence inserted in the middle of kTexts moves all later
// ones by one while the rules still pass, so a new sentence belongs at the end, with
// kHintTextCount raised to match. Raising the count alone also compiles, as std::array fills
// missing entries with empty ones.
static_assert(namesSentences(kFirstHalf) && namesSentences(kSecondHalf));

}  // namespace

// The order of the rules carries meaning, because many hold at once: with all flags 0, 35 of the
// 36 do, from sentence 11 down to sentence 54, and only the first does not. While
// doesHaveMoonPanelOn is 0 or 1, one of the first two rules holds, so the rules below them matter
// only to a reader that lets a later match win. A new rule has to be placed with that in mind. The
// span points into a constant table that lasts as long as the program, so it can be kept and
// nothing is copied.
std::span<const HintRule> firstHalfRules() { return kFirstHalf; }

// Here rule n names sentence n, from 1 to 48, and only the first tests for 1. No flag is tested
// for both values, so it can happen that no rule holds: with doesHaveLastKey at 0 and every other
// flag in the table at 1, none does, and a caller has to allow for that. Many sentences serve both
// halves, sometimes through different flags: 43 hangs on doesHaveCloudPanelOnA here and on
// doesHaveCloudPanelOn in the first half. Rewording such a sentence changes the hint in both.
std::span<const HintRule> secondHalfRules() { return kSecondHalf; }

// number counts from 1, as in the rules: 1 gives entry 0 and 54 gives entry 53. There is no range
// check, and 0 would turn into a huge index through the unsigned cast, so a number that does not
// come from a rule must first be known to lie between 1 and kHintTextCount. The reference points
// into the constant table and stays valid for the whole run; it carries the sentence in English,
// Japanese and Korean together, which leaves the choice of language to the caller.
const HintText& hintText(int number) { return kTexts[static_cast<std::size_t>(number - 1)]; }

}  // namespace quorvane::hints
