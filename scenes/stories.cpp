/*
 * Holds the words of the story dialogues as one constant table, in story order. Stories with an
 * even number open a level and the odd one after each closes it; Story8 opens the last and has no
 * closing partner.
 */
#include "scenes/stories.h"

namespace scenes {

// Lily is our hero; Tom is the little friend she walks home; Marlowe is the
// fastest runner in school; Miss Rose teaches Lily's class; Coach Kim runs the
// yard.
const std::array<StoryDialogue, 9>& story_dialogues() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The size is fixed at nine here and in the header: a tenth story needs both
    // changed, and a missing one would leave an entry with a null name and no pages. The line
    // breaks in the texts are set by hand, so a reworded line needs its own.
    static const std::array<StoryDialogue, 9> dialogues{{
        {"Story0", true,
         {{"Mum", "Lily! You dropped your homework\non our garden path, by the front door."},
          {"Lily", "Oh no! Miss Rose collects it this morning."},
          {"Mum", "Follow the arrow, fetch it,\nand bring it to school. You can do it!"}}},
        {"Story1", false,
         {{"Miss Rose", "Your homework, safe and sound!\nThank you, Lily."},
          {"Lily", "I ran all the way here!"},
          {"Miss Rose", "Well done. Now, off you go to class."}}},
        {"Story2", true,
         {{"Tom", "Lily, the bullies are waiting by the gate.\nI'm scared to walk home."},
          {"Lily", "Stay close to me, Tom.\nI'll get you there safely."}}},
        {"Story3", false,
         {{"Tom", "We made it! You were amazing, Lily."},
          {"Lily", "Nobody picks on my friends.\nSee you tomorrow, Tom!"}}},
        {"Story4", true,
         {{"Coach Kim", "Five bullies are picking on\nthe little ones in the yard."},
          {"Lily", "Not while I'm around. Let's go!"}}},
        {"Story5", false,
         {{"Little Sam", "They've had enough! Thank you, Lily!"},
          {"Lily", "Everyone plays together now.\nBe kind to each other!"}}},
        {"Story6", true,
         {{"Marlowe", "Race me, Lily! Run through every ring\nbefore I reach the end of my path."},
          {"Lily", "You're on! Ready, steady..."}}},
        {"Story7", false,
         {{"Marlowe", "Wow, you beat me fair and square!"},
          {"Lily", "Good race, Marlowe. Again tomorrow?"}}},
        {"Story8", true,
         {{"Coach Kim", "Slingshot practice! Hit ten of the bullies\nwith your soft ball."},
          {"Coach Kim", "But take care: spare the people walking by.\nHit four of them and practice is over."}}},
    }};
    return dialogues;
}

}  // namespace scenes
