# Writes the stream bench/agent-stream reads: one "init" line, then 1,000 turns of 101 lines
# each (a streamed reply of reasoning and text, its settled message with a tool call, the tool's
# result and the turn's result), about 28.7 MB. The same seed gives the same file.
#
#   python3 make-stream.py FILE
import json, random, sys, uuid
random.seed(7)
out = open(sys.argv[1], 'w')
session = 'b6a2c1f0-9d3e-4f5a-8b7c-1e2d3f4a5b6c'
words = 'the of buffer line tab editor agent socket read write change file open search result tool'.split()
def text(n):
    return ' '.join(random.choice(words) for _ in range(n))
def emit(o):
    o.update(parent_tool_use_id=None, session_id=session, uuid=str(uuid.UUID(int=random.getrandbits(128))))
    out.write(json.dumps(o, separators=(',', ':'), ensure_ascii=False) + '\n')
emit({'type':'system','subtype':'init','cwd':'/home/user/project','tools':['Read','Glob','Grep'],'mcp_servers':[{'name':'halvenor','status':'connected'}],'model':'claude-opus','permissionMode':'manual','apiKeySource':'none'})
for turn in range(1000):
    mid = 'msg_%04d' % turn
    emit({'type':'stream_event','event':{'type':'message_start','message':{'id':mid,'type':'message','role':'assistant','model':'claude-opus','content':[],'usage':{'input_tokens':10,'output_tokens':1}}}})
    emit({'type':'stream_event','event':{'type':'content_block_start','index':0,'content_block':{'type':'thinking','thinking':'','signature':''}}})
    thinking = []
    for i in range(45):
        piece = text(3) + ' '
        thinking.append(piece)
        emit({'type':'stream_event','event':{'type':'content_block_delta','index':0,'delta':{'type':'thinking_delta','thinking':piece}}})
    emit({'type':'stream_event','event':{'type':'content_block_delta','index':0,'delta':{'type':'signature_delta','signature':'Eq' + 'A' * 60}}})
    emit({'type':'stream_event','event':{'type':'content_block_stop','index':0}})
    emit({'type':'stream_event','event':{'type':'content_block_start','index':1,'content_block':{'type':'text','text':''}}})
    reply = []
    for i in range(45):
        piece = text(3) + ' '
        reply.append(piece)
        emit({'type':'stream_event','event':{'type':'content_block_delta','index':1,'delta':{'type':'text_delta','text':piece}}})
    emit({'type':'stream_event','event':{'type':'content_block_stop','index':1}})
    emit({'type':'stream_event','event':{'type':'message_delta','delta':{'stop_reason':'end_turn','stop_sequence':None},'usage':{'output_tokens':420}}})
    emit({'type':'stream_event','event':{'type':'message_stop'}})
    emit({'type':'assistant','message':{'id':mid,'type':'message','role':'assistant','model':'claude-opus','content':[{'type':'thinking','thinking':''.join(thinking),'signature':'Eq' + 'A' * 60},{'type':'text','text':''.join(reply)},{'type':'tool_use','id':'toolu_%d' % turn,'name':'mcp__halvenor__read_lines','input':{'tab':'src/main.cpp','start_line':turn,'end_line':turn + 40}}],'stop_reason':None,'usage':{'input_tokens':10,'output_tokens':420}}})
    emit({'type':'user','message':{'role':'user','content':[{'type':'tool_result','tool_use_id':'toolu_%d' % turn,'content':[{'type':'text','text':json.dumps({'text': text(20)})}]}]}})
    emit({'type':'result','subtype':'success','is_error':False,'duration_ms':1200 + turn,'duration_api_ms':1100,'num_turns':1,'result':''.join(reply),'total_cost_usd':0.01 * turn,'usage':{'input_tokens':10,'output_tokens':420}})
