-- A zombie's or a mutant's own script: its environment holds "life" (what its hits
-- take from) and "damage" (what its blows do), set from the template's keys after
-- this file has run.
life = 100
damage = 5

-- The enemy hears these events for its own sake. Its environment reads the level's
-- globals, whose handlers of these names would otherwise answer once more for every
-- enemy: here the names are no handler, and nothing answers.
OnAction = false
OnSequence = false
