<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>CoursePage</name>
    <message>
        <source>off</source>
        <translation>オフ</translation>
    </message>
    <message>
        <source>Koch course</source>
        <translation>コッホ法コース</translation>
    </message>
    <message>
        <source>Listen, and type what you hear in the copy box while the lesson plays. At 90 % you move on to the next character.</source>
        <translation>レッスンの再生中に、聞こえた文字をコピー欄に入力してください。90 % に達すると次の文字に進みます。</translation>
    </message>
    <message>
        <source>Lesson settings</source>
        <translation>レッスンの設定</translation>
    </message>
    <message>
        <source> WPM</source>
        <translation> WPM</translation>
    </message>
    <message>
        <source> Hz</source>
        <translation> Hz</translation>
    </message>
    <message>
        <source> min</source>
        <translation> 分</translation>
    </message>
    <message>
        <source>Soft edges (no clicks)</source>
        <translation>ソフトエッジ (クリックなし)</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Light noise</source>
        <translation>軽いノイズ</translation>
    </message>
    <message>
        <source>Fading</source>
        <translation>フェージング</translation>
    </message>
    <message>
        <source>A crowded band</source>
        <translation>混雑したバンド</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>カスタム</translation>
    </message>
    <message>
        <source> dB</source>
        <translation> dB</translation>
    </message>
    <message>
        <source> s</source>
        <translation> 秒</translation>
    </message>
    <message>
        <source> /s</source>
        <translation> 回/秒</translation>
    </message>
    <message>
        <source>Koch groups</source>
        <translation>コッホ法の文字群</translation>
    </message>
    <message>
        <source>Words</source>
        <translation>単語</translation>
    </message>
    <message>
        <source>Callsigns</source>
        <translation>コールサイン</translation>
    </message>
    <message>
        <source>Abbreviations</source>
        <translation>略語</translation>
    </message>
    <message>
        <source>Contacts (QSOs)</source>
        <translation>交信 (QSO)</translation>
    </message>
    <message>
        <source>A text file</source>
        <translation>テキストファイル</translation>
    </message>
    <message>
        <source>C&amp;hoose...</source>
        <translation>選択(&amp;H)...</translation>
    </message>
    <message>
        <source>&amp;Character speed:</source>
        <translation>文字の速度(&amp;C):</translation>
    </message>
    <message>
        <source>&amp;Effective speed:</source>
        <translation>実効速度(&amp;E):</translation>
    </message>
    <message>
        <source>&amp;Tone:</source>
        <translation>トーン(&amp;T):</translation>
    </message>
    <message>
        <source>&amp;Length:</source>
        <translation>長さ(&amp;L):</translation>
    </message>
    <message>
        <source>&amp;Band:</source>
        <translation>バンド(&amp;B):</translation>
    </message>
    <message>
        <source>&amp;Noise (tone over noise):</source>
        <translation>ノイズ (信号対ノイズ)(&amp;N):</translation>
    </message>
    <message>
        <source>&amp;Fading depth:</source>
        <translation>フェージングの深さ(&amp;F):</translation>
    </message>
    <message>
        <source>Fading &amp;period:</source>
        <translation>フェージングの周期(&amp;P):</translation>
    </message>
    <message>
        <source>&amp;Other stations:</source>
        <translation>他局(&amp;O):</translation>
    </message>
    <message>
        <source>&amp;Static crashes:</source>
        <translation>空電(&amp;S):</translation>
    </message>
    <message>
        <source>&amp;Material:</source>
        <translation>素材(&amp;M):</translation>
    </message>
    <message>
        <source>Te&amp;xt file:</source>
        <translation>テキストファイル(&amp;X):</translation>
    </message>
    <message>
        <source>Text file</source>
        <translation>テキストファイル</translation>
    </message>
    <message>
        <source>Time played</source>
        <translation>再生した時間</translation>
    </message>
    <message>
        <source>Your copy</source>
        <translation>あなたのコピー</translation>
    </message>
    <message>
        <source>Type what you hear here.</source>
        <translation>聞こえた文字をここに入力します。</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>一時停止(&amp;P)</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>中止(&amp;S)</translation>
    </message>
    <message>
        <source>Score my &amp;copy</source>
        <translation>採点する(&amp;C)</translation>
    </message>
    <message>
        <source>Ctrl+P</source>
        <translation>Ctrl+P</translation>
    </message>
    <message>
        <source>Esc</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Ctrl+Return</source>
        <translation>Ctrl+Return</translation>
    </message>
    <message>
        <source>Keys: Ctrl+P pauses and goes on, Esc stops the lesson without a score, Ctrl+Return scores your copy once the lesson has ended.</source>
        <translation>キー: Ctrl+P で一時停止と再開、Esc で採点せずにレッスンを中止、レッスンの終了後に Ctrl+Return でコピーを採点します。</translation>
    </message>
    <message>
        <source>Your copy, marked</source>
        <translation>採点したコピー</translation>
    </message>
    <message>
        <source>Character</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>正解</translation>
    </message>
    <message>
        <source>Accuracy</source>
        <translation>正解率</translation>
    </message>
    <message>
        <source>Each character</source>
        <translation>文字ごとの結果</translation>
    </message>
    <message>
        <source>Take this lesson &amp;again</source>
        <translation>このレッスンをもう一度(&amp;A)</translation>
    </message>
    <message>
        <source>&amp;Back to the course</source>
        <translation>コースに戻る(&amp;B)</translation>
    </message>
    <message>
        <source>A practice text</source>
        <translation>練習用テキスト</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>テキストファイル (*.txt);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Lesson %1 of %2</source>
        <translation>レッスン %1 / %2</translation>
    </message>
    <message>
        <source>Last copy: lesson %1 at %2.</source>
        <translation>前回のコピー: レッスン %1、正解率 %2。</translation>
    </message>
    <message>
        <source>The history cannot be read: %1</source>
        <translation>履歴を読めません: %1</translation>
    </message>
    <message>
        <source>new</source>
        <translation>新</translation>
    </message>
    <message>
        <source>%1: %2%3. </source>
        <translation>%1: %2%3。</translation>
    </message>
    <message>
        <source>, new</source>
        <translation>、新しい文字</translation>
    </message>
    <message>
        <source>, learned</source>
        <translation>、習得済み</translation>
    </message>
    <message>
        <source>The lesson&apos;s characters</source>
        <translation>レッスンの文字</translation>
    </message>
    <message>
        <source>&amp;Start lesson %1</source>
        <translation>レッスン %1 を開始(&amp;S)</translation>
    </message>
    <message>
        <source>The lesson cannot be made: %1</source>
        <translation>レッスンを作れません: %1</translation>
    </message>
    <message>
        <source>Lesson %1: listen and copy</source>
        <translation>レッスン %1: 聞いてコピーしてください</translation>
    </message>
    <message>
        <source>Getting ready...</source>
        <translation>準備中...</translation>
    </message>
    <message>
        <source>&amp;Go on</source>
        <translation>再開(&amp;G)</translation>
    </message>
    <message>
        <source>Lesson %1 has ended: finish your copy, then score it</source>
        <translation>レッスン %1 が終わりました。コピーを仕上げてから採点してください</translation>
    </message>
    <message>
        <source>The lesson stopped: %1</source>
        <translation>レッスンが止まりました: %1</translation>
    </message>
    <message>
        <source>%1 played, %2 left%3</source>
        <translation>再生 %1、残り %2%3</translation>
    </message>
    <message>
        <source> (paused)</source>
        <translation> (一時停止中)</translation>
    </message>
    <message>
        <source>The score cannot be kept in the history: %1</source>
        <translation>採点結果を履歴に残せません: %1</translation>
    </message>
    <message>
        <source>Accuracy %1</source>
        <translation>正解率 %1</translation>
    </message>
    <message>
        <source> — the new character %1: %2</source>
        <translation> — 新しい文字 %1: %2</translation>
    </message>
    <message>
        <source>What was sent, what you copied, and how each compares:</source>
        <translation>送信した文字、あなたのコピー、その比較:</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>✓ right, ✗ wrong, – missed, + extra (not sent); ␣ is a space.</source>
        <translation>✓ 正解、✗ 誤り、– 抜け、+ 余分 (送信なし)。␣ は空白です。</translation>
    </message>
    <message>
        <source>Passed: 90 % or more.</source>
        <translation>合格: 90 % 以上です。</translation>
    </message>
    <message>
        <source>Not yet: under 90 %. Practise it again.</source>
        <translation>まだです: 90 % 未満です。もう一度練習しましょう。</translation>
    </message>
    <message>
        <source>Passed: move on to lesson %1, which adds %2.</source>
        <translation>合格: レッスン %1 に進みます。%2 が加わります。</translation>
    </message>
    <message>
        <source>Passed: that was the last lesson of the course.</source>
        <translation>合格: コースの最後のレッスンでした。</translation>
    </message>
    <message>
        <source>Stay on lesson %1: a lesson is passed at 90 %, and the new character too.</source>
        <translation>レッスン %1 をもう一度: 全体と新しい文字の両方が 90 % で合格です。</translation>
    </message>
    <message>
        <source>&amp;Next lesson (%1)</source>
        <translation>次のレッスン (%1)(&amp;N)</translation>
    </message>
    <message>
        <source>&amp;Next lesson</source>
        <translation>次のレッスン(&amp;N)</translation>
    </message>
    <message>
        <source>Latin code</source>
        <translation>欧文</translation>
    </message>
    <message>
        <source>Wabun (kana)</source>
        <translation>和文 (かな)</translation>
    </message>
    <message>
        <source>Co&amp;urse:</source>
        <translation>コース(&amp;U):</translation>
    </message>
    <message>
        <source>No lesson copied yet: the course starts with %1 and %2.</source>
        <translation>まだレッスンを受けていません。コースは %1 と %2 から始まります。</translation>
    </message>
</context>
<context>
    <name>DrillView</name>
    <message>
        <source>Recognition drill: press the key of each character you hear</source>
        <translation>聞き取りドリル：聞こえた文字のキーを押してください</translation>
    </message>
    <message>
        <source>Press Start, then the key of each character as soon as you know it; Escape ends the drill.</source>
        <translation>「開始」を押し、文字が分かったらすぐにそのキーを押してください。Esc キーでドリルを終えます。</translation>
    </message>
    <message>
        <source>Last answer</source>
        <translation>直前の答え</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>開始(&amp;S)</translation>
    </message>
    <message>
        <source>Start the drill</source>
        <translation>ドリルを開始</translation>
    </message>
    <message>
        <source>S&amp;top</source>
        <translation>停止(&amp;T)</translation>
    </message>
    <message>
        <source>Stop the drill</source>
        <translation>ドリルを停止</translation>
    </message>
    <message>
        <source>Drill results per character</source>
        <translation>文字ごとのドリル結果</translation>
    </message>
    <message>
        <source>Character</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>Tries</source>
        <translation>回数</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>正解</translation>
    </message>
    <message>
        <source>Median ms</source>
        <translation>中央値 (ms)</translation>
    </message>
    <message>
        <source>Wabun lesson %1, %2 WPM, %3 Hz, %4 characters</source>
        <translation>和文レッスン %1、%2 WPM、%3 Hz、%4 文字</translation>
    </message>
    <message>
        <source>Koch lesson %1, %2 WPM, %3 Hz, %4 characters</source>
        <translation>コッホ法レッスン %1、%2 WPM、%3 Hz、%4 文字</translation>
    </message>
    <message>
        <source>This drill cannot start: there is no such lesson, or its speed or count is 0.</source>
        <translation>このドリルは開始できません：そのレッスンがないか、速度か文字数が 0 です。</translation>
    </message>
    <message>
        <source>No sound device answers (neither a sound server nor SDL&apos;s audio): the drill cannot play.</source>
        <translation>サウンドデバイスが応答しません（サウンドサーバーも SDL のオーディオも使えません）。ドリルを再生できません。</translation>
    </message>
    <message>
        <source>Listen, and press the key of each character; Escape ends the drill.</source>
        <translation>よく聞いて、文字ごとにそのキーを押してください。Esc キーでドリルを終えます。</translation>
    </message>
    <message>
        <source>The sound stopped (the sound server went, or stands): the drill ends and nothing of it is kept.</source>
        <translation>音が止まりました（サウンドサーバーが終了したか、止まっています）。ドリルを終え、その記録は残しません。</translation>
    </message>
    <message>
        <source>%1: %2 right, %3 ms</source>
        <translation>%1: %2 正解、%3 ms</translation>
    </message>
    <message>
        <source>%1: %2 wrong (not %3), %4 ms</source>
        <translation>%1: %2 不正解（%3 ではありません）、%4 ms</translation>
    </message>
    <message>
        <source>The drill ended before any answer: nothing is kept.</source>
        <translation>答える前にドリルが終わりました。記録は残しません。</translation>
    </message>
    <message>
        <source>The drill is not kept: %1</source>
        <translation>ドリルを記録できませんでした：%1</translation>
    </message>
    <message>
        <source>The drill is in the history. Press Start for another.</source>
        <translation>ドリルを履歴に記録しました。もう一度行うには「開始」を押してください。</translation>
    </message>
</context>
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
<context>
    <name>ProgressView</name>
    <message>
        <source>Progress summary</source>
        <translation>進み具合の要約</translation>
    </message>
    <message>
        <source>&amp;Reload</source>
        <translation>再読み込み(&amp;R)</translation>
    </message>
    <message>
        <source>Read the history again</source>
        <translation>履歴を読み直す</translation>
    </message>
    <message>
        <source>Progress charts</source>
        <translation>進み具合のグラフ</translation>
    </message>
    <message>
        <source>Progress charts, scrolled with the arrow keys</source>
        <translation>進み具合のグラフ（矢印キーでスクロール）</translation>
    </message>
    <message>
        <source>Copies: accuracy of each session</source>
        <translation>書き取り：各回の正確さ</translation>
    </message>
    <message>
        <source>No copy scored yet: take a lesson on the Course tab</source>
        <translation>採点した書き取りはまだありません：「コース」タブでレッスンを受けてください</translation>
    </message>
    <message>
        <source>session (number in the history, and date)</source>
        <translation>回（履歴での番号と日付）</translation>
    </message>
    <message>
        <source>Koch lesson</source>
        <translation>コッホ法レッスン</translation>
    </message>
    <message>
        <source>other text (words, calls, ...)</source>
        <translation>その他（単語、コールなど）</translation>
    </message>
    <message>
        <source>Copies: accuracy of each character, last 20 sessions</source>
        <translation>書き取り：文字ごとの正確さ（直近 20 回）</translation>
    </message>
    <message>
        <source>No copy scored yet</source>
        <translation>採点した書き取りはまだありません</translation>
    </message>
    <message>
        <source>Drills: right answers of each character, last 12 drills</source>
        <translation>ドリル：文字ごとの正解率（直近 12 回）</translation>
    </message>
    <message>
        <source>No drill yet: take one on the Drill tab</source>
        <translation>ドリルはまだありません：「ドリル」タブで行ってください</translation>
    </message>
    <message>
        <source>% right:</source>
        <translation>正解率 (%)：</translation>
    </message>
    <message>
        <source>taught, not sent in that session</source>
        <translation>学習済み、その回には出題なし</translation>
    </message>
    <message>
        <source>not taught yet in that session&apos;s lesson</source>
        <translation>その回のレッスンではまだ学習していない</translation>
    </message>
    <message>
        <source>oldest ↓</source>
        <translation>古い順 ↓</translation>
    </message>
    <message>
        <source>median ms</source>
        <translation>中央値 ms</translation>
    </message>
    <message>
        <source>(these drills keep no reaction times in the history)</source>
        <translation>（これらのドリルは反応時間を履歴に残していません）</translation>
    </message>
    <message>
        <source>Neither XDG_DATA_HOME nor HOME is set: there is no history to read.</source>
        <translation>XDG_DATA_HOME も HOME も設定されていないため、読み込む履歴がありません。</translation>
    </message>
    <message>
        <source>The history %1 cannot be read: %2</source>
        <translation>履歴 %1 を読み込めません：%2</translation>
    </message>
    <message>
        <source>A line of the history did not read and was left out.</source>
        <translation>履歴の 1 行を読み込めなかったため、除外しました。</translation>
    </message>
    <message>
        <source>%1 lines of the history did not read and were left out.</source>
        <translation>履歴の %1 行を読み込めなかったため、除外しました。</translation>
    </message>
    <message>
        <source>No session in the history yet: take a lesson on the Course tab, or a drill on the Drill tab.</source>
        <translation>履歴にはまだ何もありません：「コース」タブでレッスンを受けるか、「ドリル」タブでドリルを行ってください。</translation>
    </message>
    <message>
        <source>Copies: none scored yet.</source>
        <translation>書き取り：まだ採点したものはありません。</translation>
    </message>
    <message>
        <source>Copies: 1 session, on %1.</source>
        <translation>書き取り：1 回（%1）。</translation>
    </message>
    <message>
        <source>Copies: %1 sessions, from %2 to %3.</source>
        <translation>書き取り：%1 回（%2 から %3 まで）。</translation>
    </message>
    <message>
        <source>Current lesson: Koch lesson %1, last accuracy %2 %.</source>
        <translation>現在のレッスン：コッホ法レッスン %1、前回の正確さ %2 %。</translation>
    </message>
    <message>
        <source>Last copy: %1, accuracy %2 %.</source>
        <translation>前回の書き取り：%1、正確さ %2 %。</translation>
    </message>
    <message>
        <source>%1 %2 %</source>
        <translation>%1 %2 %</translation>
    </message>
    <message>
        <source>Weakest characters: %1.</source>
        <translation>苦手な文字：%1。</translation>
    </message>
    <message>
        <source>Drills: none yet.</source>
        <translation>ドリル：まだありません。</translation>
    </message>
    <message>
        <source>%1 % right of %2 answers</source>
        <translation>%2 回の答えのうち正解 %1 %</translation>
    </message>
    <message>
        <source>Drills: 1 drill, on %1: %2.</source>
        <translation>ドリル：1 回（%1）：%2。</translation>
    </message>
    <message>
        <source>Drills: %1 drills; the last on %2: %3.</source>
        <translation>ドリル：%1 回。前回（%2）：%3。</translation>
    </message>
    <message>
        <source>Next: passed, 90 % or more.</source>
        <translation>次：合格です（90 % 以上）。</translation>
    </message>
    <message>
        <source>Next: under 90 %, practise it again.</source>
        <translation>次：90 % 未満です。もう一度練習してください。</translation>
    </message>
    <message>
        <source>Next: under 90 %, take Koch lesson %1 again.</source>
        <translation>次：90 % 未満です。コッホ法レッスン %1 をもう一度受けてください。</translation>
    </message>
    <message>
        <source>Next: the newest character, %1, is at %2 %, under 90 %: take Koch lesson %3 again.</source>
        <translation>次：最後に加わった文字 %1 が %2 % で 90 % 未満です。コッホ法レッスン %3 をもう一度受けてください。</translation>
    </message>
    <message>
        <source>Next: the last lesson is passed; every character is learnt.</source>
        <translation>次：最後のレッスンに合格しました。すべての文字を習得しました。</translation>
    </message>
    <message>
        <source>Next: 90 % or more, move on to Koch lesson %1.</source>
        <translation>次：90 % 以上です。コッホ法レッスン %1 に進んでください。</translation>
    </message>
    <message>
        <source>Current lesson: Wabun lesson %1, last accuracy %2 %.</source>
        <translation>現在のレッスン：和文レッスン %1、前回の正確さ %2 %。</translation>
    </message>
</context>
</TS>
