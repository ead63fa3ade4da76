<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- A few German texts, enough to show that a translation is found and used. -->
<TS version="2.1" language="de">
<context>
    <name>quillomar::app::LandedView</name>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
</context>
<context>
    <name>quillomar::app::BrowseView</name>
    <message>
        <source>Not enough space on %1 — %2 needed, %3 free.</source>
        <translation>Nicht genug Platz: %3 frei auf %1, %2 benötigt.</translation>
    </message>
</context>
</TS>
