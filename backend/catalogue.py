"""The demo library: one profile, a film, a series of three episodes, three live
channels, a replay and a download, each tied to a generated media file.

Keys follow the player's item-key rule; only the keys listed here are served.
"""

import re

ITEM_KEY = re.compile(r"film:[0-9]+|serie:[0-9]+:[0-9]+|live:[0-9]+|download:[a-f0-9]{32}|replay:[A-Za-z0-9:_-]{1,180}")

PROFILE = {"id": "p1", "name": "Camille"}
PROVIDER_ID = "aurelune-demo"
ACCOUNT_SCOPE = "compte-principal"

FILM = {
    "key": "film:101",
    "title": "Le Phare des brumes",
    "year": 2021,
    "duration": 60,
    "description": "Un gardien de phare découvre que la brume garde la mémoire des marins.",
    "artwork": "/artwork/film-101.png",
    "removalStamp": "2031-06-30",
    "media": "film.mp4",
}

SERIES = {
    "id": "serie:7",
    "title": "Les Veilleurs du port",
    "description": "Trois nuits sur les quais, deux saisons de secrets.",
    "artwork": "/artwork/serie-7.png",
    "episodes": [
        {"key": "serie:7:1", "title": "Les Veilleurs du port – S1 É1 · La relève", "season": 1,
         "episode": 1, "duration": 20, "artwork": "/artwork/serie-7-1.png",
         "removalStamp": "2031-01-31", "media": "episode1.mp4"},
        {"key": "serie:7:2", "title": "Les Veilleurs du port – S1 É2 · Marée basse", "season": 1,
         "episode": 2, "duration": 20, "artwork": "/artwork/serie-7-2.png",
         "removalStamp": "2031-01-31", "media": "episode2.mp4"},
        {"key": "serie:7:3", "title": "Les Veilleurs du port – S2 É1 · Le retour", "season": 2,
         "episode": 1, "duration": 20, "artwork": "/artwork/serie-7-3.png",
         "removalStamp": "2031-01-31", "media": "episode3.mp4"},
    ],
}

LIVE = [
    {"key": "live:1", "title": "Aurelune Info", "category": "info", "artwork": "/artwork/live-1.png",
     "media": "live.ts"},
    {"key": "live:2", "title": "Aurelune Culture", "category": "culture", "artwork": "/artwork/live-2.png",
     "media": "live.ts"},
    {"key": "live:3", "title": "Aurelune Radio", "category": "radio", "artwork": "/artwork/live-3.png",
     "media": "still.ts"},
]

REPLAY = {
    "key": "replay:1:20240315T2000",
    "title": "Journal du soir – 15 mars",
    "channel": "live:1",
    "duration": 120,
    "artwork": "/artwork/replay-1.png",
    "removalStamp": "2024-04-14",
    "media": "replay.ts",
}

DOWNLOAD = {
    "key": "download:5d41402abc4b2a76b9719d911017c592",
    "title": "Voyage en Patagonie",
    "duration": 30,
    "artwork": "/artwork/download-1.png",
    "removalStamp": "",
    "media": "download.mkv",
}

# The native player's own demo entries, started with the "demoPlay" action.
DEMOS = [
    {"id": "demo-cinema", "title": "Démo cinéma (en direct)"},
    {"id": "demo-animation", "title": "Démo animation (en direct)"},
]

LIBRARY_MEDIA = ("film.mp4", "episode1.mp4", "episode2.mp4", "episode3.mp4", "live.ts",
                 "still.ts", "replay.ts", "download.mkv")

_CONTENT_TYPES = {".mp4": "video/mp4", ".mkv": "video/x-matroska", ".ts": "video/mp2t"}


def is_item_key(text):
    return isinstance(text, str) and ITEM_KEY.fullmatch(text) is not None


def _playable():
    items = {FILM["key"]: FILM, REPLAY["key"]: REPLAY, DOWNLOAD["key"]: DOWNLOAD}
    for episode in SERIES["episodes"]:
        items[episode["key"]] = episode
    return items


_PLAYABLE = _playable()
_LIVE = {channel["key"]: channel for channel in LIVE}


def file_item(key):
    """The film, episode, download or replay of `key`, or None."""
    if not is_item_key(key):
        return None
    return _PLAYABLE.get(key)


def live_channel(key):
    if not is_item_key(key):
        return None
    return _LIVE.get(key)


def is_replay(item):
    return item is REPLAY


def content_type(media_name):
    for suffix, kind in _CONTENT_TYPES.items():
        if media_name.endswith(suffix):
            return kind
    return "application/octet-stream"


def counts():
    return {"films": 1, "series": 1, "live": len(LIVE), "replays": 1, "downloads": 1}


def _public(item):
    return {key: value for key, value in item.items() if key != "media"}


def library(token):
    """The catalogue as the library page reads it."""
    return {
        "profile": PROFILE,
        "token": token,
        "providerId": PROVIDER_ID,
        "accountScope": ACCOUNT_SCOPE,
        "films": [_public(FILM)],
        "series": [{**_public(SERIES), "episodes": [_public(e) for e in SERIES["episodes"]]}],
        "live": [_public(channel) for channel in LIVE],
        "replays": [_public(REPLAY)],
        "downloads": [_public(DOWNLOAD)],
        "demos": DEMOS,
    }


def zapping_channels(query):
    """Live channels for the player's zapping list, filtered like the page's live browser."""
    text = (query.get("q") or "").strip().casefold()
    category = (query.get("category") or "").strip()
    channels = []
    for channel in LIVE:
        if text and text not in channel["title"].casefold():
            continue
        if category and category != channel["category"]:
            continue
        channels.append({"key": channel["key"], "title": channel["title"]})
    return channels


_ARTWORK_COLOURS = {
    "film-101": (32, 64, 120), "serie-7": (110, 40, 70), "serie-7-1": (120, 60, 40),
    "serie-7-2": (40, 110, 90), "serie-7-3": (90, 70, 130), "live-1": (150, 30, 30),
    "live-2": (30, 120, 140), "live-3": (70, 70, 150), "replay-1": (130, 110, 30), "download-1": (50, 100, 50),
}


def artwork_names():
    return tuple(_ARTWORK_COLOURS)


def artwork_colour(name):
    return _ARTWORK_COLOURS.get(name)
