# Sourced by the drivers that play the sample's own data with test scripts of their own; they set engine, pack,
# sample (the sample's source folder), here (the folder of the e2e tests) and work (a scratch folder).

# make_sample_game SCRIPT...: packs the sample's source, the shared test scripts and the given scripts into
# $work/game, and makes $work/home the player's home.
make_sample_game() {
    mkdir -p "$work/source" "$work/home"
    cp -r "$sample"/. "$work/source/"
    cp "$here"/support/*.lua "$@" "$work/source/"
    "$pack" "$work/source" "$work/game" >/dev/null
}
