-- Counts how often it runs.
loadCount = loadCount + 1
