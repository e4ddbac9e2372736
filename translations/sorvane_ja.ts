<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>LessonWindow</name>
    <message>
        <source>Sorvane Lessons</source>
        <translation>Sorvane レッスン</translation>
    </message>
    <message>
        <source>&amp;Course</source>
        <translation>コース(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Progress</source>
        <translation>進み具合(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Drill</source>
        <translation>ドリル(&amp;D)</translation>
    </message>
</context>
</TS>
